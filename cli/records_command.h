#pragma once
// The command line's side of the production records: the store and builder a run keeps
// its chips with, and the records command that lists them.

#include "app/live_state.h"
#include "app/record_builder.h"
#include "cli/options.h"
#include "records/record_keeper.h"

#include <memory>
#include <string>

namespace tqv {
class Station;
}

namespace tqv::cli {

// The shared database of the options, else of TOLVANQV_RECORDS; none when neither names one.
std::optional<std::string> SharedRecordsUrl(const Options& o);
// The station of the options, else the host name.
std::string StationName(const Options& o);

// A run's records: made with its station, attached to its outcomes.
struct RunRecords {
    RunRecords(Station& st, const Options& o);
    records::RecordKeeper keeper;
    RecordBuilder builder;
    LiveReporter live;
};

// "records": the list, or with "summary" the yield, on standard output. Returns the
// exit status.
int ListRecords(const Options& o);

// One field of a CSV line, quoted when it must be (RFC 4180).
std::string CsvField(const std::string& text);

} // namespace tqv::cli
