/*
 * Tests URLConnection's splitting of URLs and escaping of query parameters, and runs high-score
 * requests against a LoopbackServer on the local machine. OnlineHighscoreInfo reads a count and
 * place from the XML reply, and OnlineHighscoreRange reads rows keyed by place. RunRequest starts
 * a request and then waits for it to stop. The tests cover the query sent, the replies that fail a
 * request, a missing server, timeouts on the waiting side and on the transfer, destroying a
 * running request, and a connection performed twice.
 */
#include "engine/script/OnlineHighScore.h"

#include "engine/script/HighScore.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

using namespace Ov2;

namespace {

using test::LoopbackServer;

// Starts the request and waits for it as the game does.
bool RunRequest(OnlineHighscoreTask& request, uint64_t waitMs)
{
    request.Start();
    // Returns false when the request has not stopped within waitMs, as when the server holds back
    // its reply.
    return request.WaitForStop(waitMs);
}

} // namespace

TEST(URLConnection, SplitsUrlsAndEscapesTheQuery)
{
    struct Case {
        const char* url;
        const char* protocol;
        const char* host;
        const char* path;
        const char* full;
    };
    const Case cases[] = {
        {"http://scores.example:8080/a/b.php", "http://", "scores.example:8080", "a/b.php",
         "http://scores.example:8080/a/b.php"},
        {"https:///host/x", "https:///", "host", "x", "https:///host/x"},
        {"127.0.0.1/score", "", "127.0.0.1", "score", "http://127.0.0.1/score"},
        {"justahost", "", "justahost", "", "http://justahost/"},
    };
    for (const Case& c : cases) {
        URLConnection connection;
        connection.SetURL(c.url);
        EXPECT_EQ(connection.GetProtocol(), c.protocol) << c.url;
        EXPECT_EQ(connection.GetHost(), c.host) << c.url;
        EXPECT_EQ(connection.GetPath(), c.path) << c.url;
        EXPECT_EQ(connection.GetURL(), c.full) << c.url;
    }

    // Only letters, digits, '_' and '.' are kept; every other byte, including '-', '~' and each
    // UTF-8 byte, becomes an uppercase %XX.
    EXPECT_EQ(URLConnection::Escape("aZ09_.- ~&=/\xC3\xA9"), "aZ09_.%2D%20%7E%26%3D%2F%C3%A9");
    URLConnection connection;
    connection.SetURL("h/p");
    // The port is written after the host, so the URL becomes h:81.
    connection.SetPort(81);
    connection.AddParameter("a b", "1");
    // The minus sign of -5 is escaped like any other byte, so the value is %2D5.
    connection.AddIntParameter("n", -5);
    connection.AddParameter("a b", "2"); // replaces and moves to the end
    EXPECT_EQ(connection.GetURL(), "http://h:81/p?n=%2D5&a%20b=2");
}

TEST(OnlineHighscore, InfoRequestSendsTheQueryAndReadsTheReply)
{
    LoopbackServer server([](const std::string&) {
        return LoopbackServer::Response(200, "<reply><count>120</count><place>7</place></reply>");
    });
    ASSERT_GT(server.port, 0);
    // The name's space, '&', '=' and UTF-8 bytes are all escaped in the query checked below.
    OnlineHighscoreInfo info("Tarn wood", server.Url("/hs/score.php"), "A n&=\xC3\xA9", 42);
    // Without a timeout argument, the request's timeout is 5000.
    EXPECT_EQ(info.GetTimeout(), 5000);
    EXPECT_FALSE(info.IsFinished());
    EXPECT_TRUE(RunRequest(info, 5000));
    EXPECT_TRUE(info.IsFinished());
    EXPECT_FALSE(info.IsFailed());
    EXPECT_EQ(info.GetCount(), 120);
    EXPECT_EQ(info.GetPlace(), 7);
    EXPECT_EQ(server.LastTarget(),
              "/hs/score.php?game=Tarn%20wood&mode=0&action=info&name=A%20n%26%3D%C3%A9&uid=42");
}

TEST(OnlineHighscore, RepliesThatDoNotCount)
{
    struct Case {
        const char* name;
        std::string response;
        bool failed;
        int count;
        int place;
    };
    const std::string good = "<reply><count>3</count></reply>";
    // A failed request keeps count and place at -1, but a reply without a place still succeeds
    // with place -1. Text after a zero byte is ignored, a 404 fails even with a good body, and so
    // do an unclosed document, a missing count, an empty body, a 70 KiB body and a reply that is
    // not HTTP.
    const Case cases[] = {
        {"no place", LoopbackServer::Response(200, good), false, 3, -1},
        {"text after a zero byte", LoopbackServer::Response(200, good + std::string(1, '\0') + "<junk"), false, 3,
         -1},
        {"error status", LoopbackServer::Response(404, good), true, -1, -1},
        {"not xml", LoopbackServer::Response(200, "<reply><count>3</count>"), true, -1, -1},
        {"no count", LoopbackServer::Response(200, "<reply><place>1</place></reply>"), true, -1, -1},
        {"empty", LoopbackServer::Response(200, ""), true, -1, -1},
        {"oversized",
         LoopbackServer::Response(200, "<reply><count>3</count><pad>" + std::string(70 * 1024, 'x') +
                                           "</pad></reply>"),
         true, -1, -1},
        {"not http", "garbage\r\n\r\n", true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&](const std::string&) { return c.response; });
        OnlineHighscoreInfo info("game", server.Url("/s"), "Ann", 1);
        EXPECT_TRUE(RunRequest(info, 5000));
        EXPECT_TRUE(info.IsFinished());
        EXPECT_EQ(info.IsFailed(), c.failed);
        EXPECT_EQ(info.GetCount(), c.count);
        EXPECT_EQ(info.GetPlace(), c.place);
    }
}

TEST(OnlineHighscore, NoServerFailsTheRequest)
{
    int port = 0;
    {
        LoopbackServer closed([](const std::string&) { return std::string(); });
        // The server is closed at the end of the block, so nothing listens on this port when the
        // request connects.
        port = closed.port;
    }
    OnlineHighscoreInfo info("game", "http://127.0.0.1:" + std::to_string(port) + "/s", "Ann", 1);
    EXPECT_TRUE(RunRequest(info, 5000));
    EXPECT_TRUE(info.IsFinished());
    EXPECT_TRUE(info.IsFailed());
}

TEST(OnlineHighscore, ASlowReplyEndsTheRequestAtItsTimeout)
{
    LoopbackServer server([&](const std::string&) {
        // Hold keeps the handler from answering until Release, so the reply stays back.
        server.Hold();
        return LoopbackServer::Response(200, "<reply><count>9</count></reply>");
    });
    // The caller stops waiting first: the request is failed and finished at
    // once, and the reply that comes later is never read.
    OnlineHighscoreInfo info("game", server.Url("/s"), "Ann", 1, 200);
    info.Start();
    EXPECT_FALSE(info.WaitForStop(50));
    EXPECT_FALSE(info.IsRunning());
    EXPECT_TRUE(info.IsFinished());
    EXPECT_TRUE(info.IsFailed());
    server.Release();
    // The reply released after the wait is not read, so the count stays at -1.
    EXPECT_EQ(info.GetCount(), -1);
}

TEST(OnlineHighscore, TheTransferGivesUpAtTheRequestTimeout)
{
    LoopbackServer server([&](const std::string&) {
        server.Hold();
        return LoopbackServer::Response(200, "<reply><count>9</count></reply>");
    });
    OnlineHighscoreInfo info("game", server.Url("/s"), "Ann", 1, 200);
    // With kNoTime the wait has no limit, so it returns only once the 200 ms request timeout has
    // ended the transfer.
    EXPECT_TRUE(RunRequest(info, OvThread::kNoTime)); // ends by itself
    EXPECT_TRUE(info.IsFinished());
    EXPECT_TRUE(info.IsFailed());
    EXPECT_EQ(info.GetCount(), -1);
}

TEST(OnlineHighscore, DestroyingARunningRequestEndsIt)
{
    LoopbackServer server([&](const std::string&) {
        server.Hold();
        return LoopbackServer::Response(200, "<reply><count>9</count></reply>");
    });
    auto info = std::make_shared<OnlineHighscoreInfo>("game", server.Url("/s"), "Ann", 1);
    info->Start();
    // Waits until the server has the request, so the transfer is under way when the request is
    // destroyed.
    while (server.LastTarget().empty())
        std::this_thread::yield();
    info.reset(); // stops the transfer at once; the server is still holding
}

TEST(OnlineHighscore, RangeRequestMakesRowsByPlace)
{
    LoopbackServer server([](const std::string&) {
        return LoopbackServer::Response(
            200, "<reply><count>40</count><Vector id='entries'>"
                 "<row><uid>5</uid><name>Ann</name><score>900</score></row>"
                 "<row><uid>6</uid><name>Bob</name><score>800</score></row>"
                 "<row>no row</row></Vector></reply>");
    });
    OnlineHighscoreRange range("game", server.Url("/r"), 11, 2000, std::make_shared<HighScoreEntry::_Factory>());
    EXPECT_TRUE(RunRequest(range, 5000));
    ASSERT_FALSE(range.IsFailed());
    // The query asks for 10 rows from place 11.
    EXPECT_EQ(server.LastTarget(), "/r?game=game&mode=0&action=range&start=11&count=10");
    const auto rows = range.GetRows();
    // The third row has no fields and gives no entry, so only two remain; rows are keyed by place,
    // counting up from the start place 11.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(11)->GetPlayerName(), "Ann");
    EXPECT_EQ(rows.at(11)->GetPlace(), 11);
    EXPECT_EQ(rows.at(12)->GetScore(), 800);
    EXPECT_EQ(rows.at(12)->GetUid(), 6);
}

TEST(OnlineHighscore, AConnectionIsPerformedOnce)
{
    LoopbackServer server([](const std::string&) { return LoopbackServer::Response(200, "<r/>"); });
    URLConnection connection;
    connection.SetURL(server.Url("/once"));
    BufferDataWriter writer;
    connection.SetDataWriter(&writer);
    EXPECT_TRUE(connection.Perform());
    EXPECT_EQ(connection.GetStatus(), URLConnection::kPerformed);
    EXPECT_EQ(std::string(writer.begin(), writer.end()), "<r/>");
    // A second Perform on the same connection fails and leaves its status at kFailed.
    EXPECT_FALSE(connection.Perform());
    EXPECT_EQ(connection.GetStatus(), URLConnection::kFailed);
}
