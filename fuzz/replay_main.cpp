// Runs a fuzz target once over every file of a corpus directory, so the seed corpora
// are checked by the ordinary test run without libFuzzer. With --shard=i/n first, only
// every n-th file from the i-th (in name order) is run, so that the test command can
// replay a large corpus in parallel pieces.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    size_t shard = 0, shards = 1;
    int first = 1;
    if (argc > 1 && std::string(argv[1]).rfind("--shard=", 0) == 0) {
        const std::string shardArg = argv[1] + 8;
        const size_t slash = shardArg.find('/');
        shard = std::strtoul(shardArg.c_str(), nullptr, 10);
        shards = slash == std::string::npos ? 0 : std::strtoul(shardArg.c_str() + slash + 1, nullptr, 10);
        if (shards == 0 || shard >= shards) {
            std::fprintf(stderr, "bad shard %s\n", argv[1]);
            return 2;
        }
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--shard=i/n] CORPUS_DIR...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> paths;
    for (int a = first; a < argc; ++a) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[a], ec))
            if (entry.is_regular_file()) paths.push_back(entry.path());
        if (ec) {
            std::fprintf(stderr, "cannot read corpus %s: %s\n", argv[a], ec.message().c_str());
            return 1;
        }
    }
    std::sort(paths.begin(), paths.end());
    size_t files = 0;
    for (size_t i = shard; i < paths.size(); i += shards) {
        std::ifstream in(paths[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++files;
    }
    std::printf("replayed %zu inputs\n", files);
    return files == 0 ? 1 : 0;
}
