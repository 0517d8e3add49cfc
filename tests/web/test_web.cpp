// The line's page: the escaping and the browser's inputs as functions, then the server
// over a real socket, with a line view of the test's own making.

#include "web/page.h"
#include "web/server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tqv::web {
namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(PageText, EscapeHtmlLeavesNoMarkupAndNoBrokenUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"W25Q64", "W25Q64"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
        {"&amp;", "&amp;amp;"},
        {"工单一", "工单一"},
        {"bad\xff", "bad\xEF\xBF\xBD"},
        {"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong "<"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"cut\xE5\xB7", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
        {"tab\tline\n", "tab\tline\n"},
        {"a\xE5" "b<", "a\xEF\xBF\xBD" "b&lt;"}, // a lead byte cut short by plain text
        {"x工y&z", "x工y&amp;z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

TEST(PageText, JsonStringIsValidJsonAndInertInHtml) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
        {"a&b", "\"a\\u0026b\""},
        {"line\nnext\x01", "\"line\\nnext\\u0001\""},
        {"\xE2\x80\xA8", "\"\\u2028\""},
        {"\xff", "\"\\ufffd\""},
        {"芯片", "\"芯片\""},
        {"a\xE5" "b<", "\"a\\ufffdb\\u003c\""},
        {"x工y\"z", "\"x工y\\\"z\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.in), c.out) << c.in;
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + JsonString(c.in) + "]"), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.in;
    }
    EXPECT_EQ(
        QJsonDocument::fromJson("[" + QByteArray::fromStdString(JsonString("x<y>\"z")) + "]")[0].toString(),
        QString("x<y>\"z"));
}

TEST(PageText, LanguageFromQueryOrAcceptLanguage) {
    const struct {
        const char* query;
        const char* accept;
        Edition edition;
    } cases[] = {
        {"cn", "en-US", Edition::Chinese},
        {"en", "zh-CN", Edition::English},
        {"", "zh-CN,zh;q=0.9,en;q=0.8", Edition::Chinese},
        {"", "en-US,en;q=0.9,zh-CN;q=0.8", Edition::English},
        {"", "en;q=0.5, ZH-tw;q=0.7", Edition::Chinese},
        {"", "zh;q=0, en;q=0.1", Edition::English},
        {"", "zhx, en;q=0.1", Edition::English}, // not a zh tag
        {"", "zh;q=2", Edition::English},        // a malformed weight counts as none
        {"", "zh;q=abc", Edition::English},
        {"", "", Edition::English},
        {"", ";;;,,,=q;", Edition::English},
        {"xx", "de-DE,zh;q=0.3", Edition::Chinese},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageEdition(c.query, c.accept), c.edition) << c.query << " / " << c.accept;
}

TEST(PageText, CookieValueAndSecretComparison) {
    EXPECT_EQ(CookieValue("a=1; tqv_token=abc; b=2", "tqv_token"), "abc");
    EXPECT_EQ(CookieValue("tqv_token=\"q\"", "tqv_token"), "q");
    EXPECT_EQ(CookieValue("xtqv_token=abc", "tqv_token"), "");
    EXPECT_EQ(CookieValue("tqv_token", "tqv_token"), "");
    EXPECT_EQ(CookieValue("", "tqv_token"), "");
    EXPECT_EQ(CookieValue("tqv_token=first; tqv_token=second", "tqv_token"), "first");

    EXPECT_TRUE(SameSecret("secret", "secret"));
    EXPECT_FALSE(SameSecret("secret", "secreT"));
    EXPECT_FALSE(SameSecret("secret", std::string("secret\0", 7)));
    EXPECT_FALSE(SameSecret("secret", "secret2"));
    EXPECT_FALSE(SameSecret("", "x"));
    EXPECT_EQ(TokenCookieValue("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PageText, TimesAreUtcAndNonsenseTimesAreBlank) {
    EXPECT_EQ(IsoUtc(1714997007000), "2024-05-06T12:03:27Z");
    EXPECT_EQ(IsoUtc(0), "");
    EXPECT_EQ(IsoUtc(-5), "");
    EXPECT_EQ(IsoUtc(INT64_MAX), "");
}

records::LineView HostileView() {
    records::LineView v;
    const std::string evil = "<img src=x onerror=alert(1)>\"'&";
    records::LiveTile working{evil, 1, true, "program", 42, "ok", evil, evil, 1714997007000, 1714997008000};
    records::LiveTile failing{"ST-2", 2,        false, "auto",        0,
                              "ng",   "W25Q64", "J1",  1714997000000, 1714997000000};
    v.tiles = {working, failing};
    v.yield.job = evil;
    v.yield.ok = 3;
    v.yield.ng = 1;
    v.yield.hours = {{1714993200000, 2, 0}, {1714996800000, 1, 1}};
    for (int i = 0; i < 60; ++i)
        v.failures.push_back({1714997000000 - i * 1000, evil, 2, evil, 77u + static_cast<unsigned>(i), 0x15,
                              "</td><script>x()</script>" + evil});
    v.revision = "r\"1<";
    return v;
}

TEST(PageText, RecordTextsNeverBecomeMarkup) {
    const records::LineView v = HostileView();
    for (const Edition e : {Edition::English, Edition::Chinese}) {
        const std::string page = PageHtml(&v, "", e);
        EXPECT_EQ(Count(page, "<img"), 0u);
        EXPECT_EQ(Count(page, "<script"), 1u); // the page's own
        // The tile's station (twice), chip and job; the job in the heading and the chart;
        // station, chip and error of each failure shown.
        EXPECT_EQ(Count(page, "onerror=alert(1)&gt;"), 4u + 2u + 3u * 50u);
        EXPECT_NE(page.find("&lt;img src=x"), std::string::npos);
        EXPECT_EQ(Count(page, "<tr><td>"), 50u) << "at most the last 50 failures";

        const QByteArray json = QByteArray::fromStdString(StateJson(v, e));
        QJsonParseError error;
        const QJsonObject state = QJsonDocument::fromJson(json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(state["revision"].toString().toStdString(), v.revision);
        EXPECT_EQ(state["tiles"].toString().toStdString(), TilesHtml(v, e));
        EXPECT_EQ(json.indexOf('<'), -1) << "nothing in the JSON can end a script element";
    }
}

TEST(PageText, TilesShowStateResultChipJobAndTime) {
    const records::LineView v = HostileView();
    const std::string en = TilesHtml(v, Edition::English);
    EXPECT_NE(en.find("class=\"tile working\""), std::string::npos);
    EXPECT_NE(en.find("class=\"tile failing\""), std::string::npos);
    EXPECT_NE(en.find("program 42%"), std::string::npos);
    EXPECT_NE(en.find("ST-2 &middot; CH2"), std::string::npos);
    EXPECT_NE(en.find("data-ms=\"1714997000000\""), std::string::npos);
    EXPECT_NE(en.find(">NG<"), std::string::npos);
    const std::string cn = TilesHtml(v, Edition::Chinese);
    EXPECT_NE(cn.find("通道2"), std::string::npos);
    EXPECT_NE(cn.find("上次结果"), std::string::npos);
    EXPECT_NE(TilesHtml({}, Edition::English).find("No station has reported yet."), std::string::npos);
}

// A station killed at work leaves its tile "working" in the records for ever: past a few
// missed heartbeats the page says it has stopped reporting, and the revision moves so that
// an open page learns it though the records did not change.
TEST(PageText, AWorkingTileThatStoppedReportingIsShownSilent) {
    const records::LineView v = HostileView(); // tile 0 works, last reported at ...008000
    const int64_t updated = v.tiles[0].updatedUtcMs;
    const struct {
        int64_t now;
        bool silent;
    } cases[] = {{0, false},
                 {updated + 1000, false},
                 {updated + SilentAfterMs, false},
                 {updated + SilentAfterMs + 1, true},
                 {updated + 3600 * 1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const std::string en = TilesHtml(v, Edition::English, c.now);
        EXPECT_EQ(en.find("class=\"tile silent\"") != std::string::npos, c.silent);
        EXPECT_EQ(en.find("No report since <time") != std::string::npos, c.silent);
        EXPECT_EQ(en.find("class=\"tile working\"") != std::string::npos, !c.silent);
        EXPECT_NE(en.find("class=\"tile failing\""), std::string::npos) << "an idle tile is never silent";
        EXPECT_EQ(PageRevision(v, c.now) != v.revision, c.silent);
        EXPECT_NE(StateJson(v, Edition::English, c.now).find(JsonString(PageRevision(v, c.now))),
                  std::string::npos);
    }
    EXPECT_NE(TilesHtml(v, Edition::Chinese, updated + SilentAfterMs + 1).find("最后报告于"),
              std::string::npos);
}

TEST(PageText, YieldCountsRateAndChartPerHour) {
    records::JobYield y;
    y.job = "J7";
    y.ok = 3;
    y.ng = 1;
    y.hours = {{1714993200000, 2, 0}, {1714996800000, 1, 1}};
    const std::string html = YieldHtml(y, Edition::English);
    EXPECT_NE(html.find("<b id=\"ok\">3</b>"), std::string::npos);
    EXPECT_NE(html.find("<b id=\"ng\">1</b>"), std::string::npos);
    EXPECT_NE(html.find("<b id=\"rate\">75.0%</b>"), std::string::npos);
    const std::string svg = YieldChartSvg(y, Edition::English);
    EXPECT_EQ(Count(svg, "<g class=\"hour\">"), 2u);
    // The tallest hour fills the chart (140 units); the other's OK and NG bars are half
    // of that each, one on the other.
    EXPECT_NE(svg.find("class=\"ok\" x=\"39.8\" y=\"10.0\" width=\"17.6\" height=\"140.0\""),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("class=\"ok\" x=\"64.9\" y=\"80.0\" width=\"17.6\" height=\"70.0\""),
              std::string::npos);
    EXPECT_NE(svg.find("class=\"ng\" x=\"64.9\" y=\"10.0\" width=\"17.6\" height=\"70.0\""),
              std::string::npos);
    // A long job keeps its last 24 hours.
    y.hours.assign(30, {1714993200000, 1, 0});
    EXPECT_EQ(Count(YieldChartSvg(y, Edition::English), "<g class=\"hour\">"), 24u);
    EXPECT_NE(YieldHtml({}, Edition::English).find("<b id=\"rate\">-</b>"), std::string::npos);
    // Counts no line reaches, from a damaged database: a rate, not an overflow.
    y.ok = y.ng = INT64_MAX;
    EXPECT_NE(YieldHtml(y, Edition::English).find("<b id=\"rate\">50.0%</b>"), std::string::npos);
}

TEST(PageText, PolicyAllowsExactlyThePagesOwnScriptAndStyle) {
    auto hash = [](std::string_view text) {
        return "'sha256-" +
               QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                        QCryptographicHash::Sha256)
                   .toBase64()
                   .toStdString() +
               "'";
    };
    const std::string policy = ContentSecurityPolicy();
    EXPECT_NE(policy.find("script-src " + hash(PageScript()) + ";"), std::string::npos) << policy;
    EXPECT_NE(policy.find("style-src " + hash(PageStyle()) + ";"), std::string::npos);
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    const std::string page = PageHtml(nullptr, "db gone", Edition::English);
    EXPECT_NE(page.find("<script>" + std::string(PageScript()) + "</script>"), std::string::npos);
    EXPECT_NE(page.find("<style>" + std::string(PageStyle()) + "</style>"), std::string::npos);
    EXPECT_NE(page.find("The records could not be read: db gone"), std::string::npos);
}

// ---- the server, over a socket ----------------------------------------------------------

struct FakeSource : records::LineSource {
    std::optional<records::LineView> view;
    std::string why = "database is away";
    int reads = 0;
    std::optional<records::LineView> Read(std::string* w) override {
        ++reads;
        if (!view) *w = why;
        return view;
    }
};

struct Response {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool closed = false; // the server closed without an answer
};

// Sends the bytes on a fresh connection and reads one answer; the server runs on this
// thread's event loop meanwhile.
Response Exchange(uint16_t port, const std::string& request, bool head = false) {
    auto client = std::async(std::launch::async, [=] {
        Response r;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd);
            r.closed = true;
            return r;
        }
        for (size_t sent = 0; sent < request.size();) {
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        std::string got;
        size_t want = std::string::npos;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[65536];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            const size_t end = got.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            if (want == std::string::npos) {
                std::string lower = got.substr(0, end);
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const size_t cl = lower.find("content-length:");
                const size_t length = cl == std::string::npos ? 0 : std::stoul(lower.substr(cl + 15));
                want = end + 4 + (head ? 0 : length);
            }
            if (got.size() >= want) break;
        }
        close(fd);
        const size_t end = got.find("\r\n\r\n");
        if (got.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) {
            r.closed = true;
            return r;
        }
        r.status = std::stoi(got.substr(9, 3));
        size_t at = got.find("\r\n") + 2;
        while (at < end) {
            const size_t eol = got.find("\r\n", at);
            const std::string line = got.substr(at, eol - at);
            const size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            at = eol + 2;
        }
        r.body = got.substr(end + 4);
        return r;
    });
    while (client.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return client.get();
}

std::string Get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

class ServerTest : public ::testing::Test {
protected:
    void Start(const std::string& token = "") {
        auto fake = std::make_unique<FakeSource>();
        source = fake.get();
        source->view = HostileView();
        // Stations that report now: none of the tiles is silent yet.
        for (records::LiveTile& t : source->view->tiles)
            t.updatedUtcMs = QDateTime::currentMSecsSinceEpoch();
        std::string why;
        server = LineServer::Start(std::move(fake), ServeSettings{"127.0.0.1", 0, token}, &why);
        ASSERT_TRUE(server) << why;
    }
    Response Ask(const std::string& request, bool head = false) {
        return Exchange(server->Port(), request, head);
    }

    FakeSource* source = nullptr;
    std::unique_ptr<LineServer> server;
};

TEST_F(ServerTest, PageAndStateCarryThePolicyAndEscapedRecords) {
    Start();
    const Response page = Ask(Get("/"));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.headers.at("content-security-policy"), ContentSecurityPolicy());
    EXPECT_EQ(page.headers.at("x-content-type-options"), "nosniff");
    EXPECT_EQ(Count(page.body, "<img"), 0u);
    EXPECT_NE(page.body.find("<html lang=\"en\">"), std::string::npos);

    const Response cn = Ask(Get("/", "Accept-Language: zh-CN,zh;q=0.9\r\n"));
    EXPECT_NE(cn.body.find("<html lang=\"zh\">"), std::string::npos);

    const Response state = Ask(Get("/state?lang=cn"));
    ASSERT_EQ(state.status, 200);
    EXPECT_EQ(state.headers.at("content-type"), "application/json");
    EXPECT_EQ(state.body, StateJson(*source->view, Edition::Chinese));

    const Response head = Ask("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.at("content-length"), std::to_string(page.body.size()));
    EXPECT_EQ(head.body, "");
}

TEST_F(ServerTest, StateAnswersNothingWhileTheRevisionStands) {
    Start();
    const Response same = Ask(Get("/state?rev=r%221%3C"));
    EXPECT_EQ(same.status, 204);
    EXPECT_EQ(same.body, "");
    source->view->revision = "r2";
    source->view->yield.ok = 4;
    // The server reads the records at most every 250 ms, whoever asks.
    QThread::msleep(300);
    const Response changed = Ask(Get("/state?rev=r%221%3C"));
    ASSERT_EQ(changed.status, 200);
    EXPECT_NE(changed.body.find("\"revision\":\"r2\""), std::string::npos);
    EXPECT_NE(changed.body.find("\\u003cb id=\\\"ok\\\"\\u003e4\\u003c/b\\u003e"), std::string::npos);
}

TEST_F(ServerTest, RecordsThatCannotBeReadAreSaidOnThePageAndInTheState) {
    Start();
    source->view.reset();
    QThread::msleep(300);
    const Response page = Ask(Get("/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("The records could not be read: database is away"), std::string::npos);
    const Response state = Ask(Get("/state"));
    EXPECT_EQ(state.status, 503);
    EXPECT_EQ(state.body, "{\"error\":\"The records could not be read: database is away\"}");
}

TEST_F(ServerTest, WrongMethodsPathsAndOversizedHeadsGetPlainErrors) {
    Start();
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405},
        {"PUT /state HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {Get("/etc/passwd"), 404},
        {Get("/state/"), 404},
        {Get("/../state"), 404},
        {Get("/favicon.ico"), 404},
        {Get("/", "X-Big: " + std::string(9000, 'a') + "\r\n"), 431},
        {Get("/?q=" + std::string(9000, 'a')), 431},
    };
    for (const auto& c : cases) {
        Response r = Ask(c.request);
        EXPECT_EQ(r.status, c.status) << c.request.substr(0, 40);
        EXPECT_EQ(r.headers["content-type"], "text/plain; charset=utf-8");
        EXPECT_EQ(r.body.find("<"), std::string::npos) << "a plain error shows nothing of the records";
        if (c.status == 405) {
            EXPECT_EQ(r.headers["allow"], "GET, HEAD");
        }
    }
    // A head far beyond what the parser takes is dropped, and the server goes on.
    Ask(Get("/", "X-Huge: " + std::string(300000, 'a') + "\r\n"));
    EXPECT_EQ(Ask(Get("/")).status, 200);
}

TEST_F(ServerTest, TokenOnceInTheQueryThenInAnHttpOnlyCookie) {
    Start("s3cret t&ken");
    for (const std::string& bad :
         {Get("/"), Get("/state"), Get("/?token=s3cret"), Get("/?token=s3cret+t%26kenX"),
          Get("/", "Cookie: tqv_token=s3cret t&ken\r\n"),
          Get("/", "Cookie: tqv_token=" + TokenCookieValue("other") + "\r\n"), Get("/nothing")}) {
        const Response r = Ask(bad);
        EXPECT_EQ(r.status, 403) << bad;
        EXPECT_EQ(r.body, "403 Forbidden\n");
    }
    EXPECT_EQ(source->reads, 0) << "nothing is read for a stranger";

    const Response first = Ask(Get("/?lang=cn&token=s3cret%20t%26ken"));
    ASSERT_EQ(first.status, 303);
    EXPECT_EQ(first.headers.at("location"), "/?lang=cn");
    const std::string cookie = first.headers.at("set-cookie");
    EXPECT_EQ(cookie,
              "tqv_token=" + TokenCookieValue("s3cret t&ken") + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(cookie.find("s3cret"), std::string::npos) << "the cookie holds no token";

    const std::string sent = "Cookie: other=1; tqv_token=" + TokenCookieValue("s3cret t&ken") + "\r\n";
    EXPECT_EQ(Ask(Get("/?lang=cn", sent)).status, 200);
    EXPECT_EQ(Ask(Get("/state", sent)).status, 200);
    EXPECT_EQ(Ask(Get("/elsewhere", sent)).status, 404);
    // The token takes no one elsewhere.
    const Response away = Ask(Get("//evil.example/x?token=s3cret%20t%26ken"));
    EXPECT_EQ(away.status, 303);
    EXPECT_EQ(away.headers.at("location"), "/");
}

TEST(Server, AnAddressThatCannotBeListenedOnIsRefusedWithItsReason) {
    std::string why;
    EXPECT_FALSE(LineServer::Start(std::make_unique<FakeSource>(), ServeSettings{"not-an-ip", 0, ""}, &why));
    EXPECT_NE(why.find("not an IP address"), std::string::npos);
    EXPECT_FALSE(LineServer::Start(std::make_unique<FakeSource>(), ServeSettings{"192.0.2.1", 0, ""}, &why));
    EXPECT_FALSE(why.empty());
}

} // namespace
} // namespace tqv::web

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
