#pragma once
// Online high scores: an HTTP GET to the score service whose query names
// the game, a mode, an action and the action's parameters; the reply is XML.
// Each request runs its transfer on a thread of its own.
//
// Only a reply with HTTP status 200 and at most 64 KiB counts. The transfer
// gives up after the request's time-out (connecting included) and as soon
// as the request is asked to stop. A request stopped at its time-out is
// failed and finished at once; a result arriving later is dropped.

#include "engine/core/base/OvVector.h"
#include "engine/core/base/Thread.h"
#include "engine/script/Property.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Ov2 {

class HighScoreEntry;
class PropertyStore;
class SharedFactory;

// Receives the bytes of a reply.
class iDataWriter {
public:
    virtual ~iDataWriter() = default;
    virtual void Write(const char* bytes, int count) = 0;
};

// Collects a reply in memory.
class BufferDataWriter : public iDataWriter, public OvVector<char> {
public:
    // A count below 1 does nothing.
    void Write(const char* bytes, int count) override;
};

// The URL of one request and its transfer.
class URLConnection {
public:
    enum Status { kNotPerformed = 0, kSettingUp = 1, kPerformed = 2, kFailed = 3 };

    URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;
    virtual ~URLConnection();

    // Splits the text into protocol (up to "://" and the "/" right after
    // it), host (up to the next "/", a port included) and path.
    void SetURL(const std::string& url);
    // Adding a key again replaces it and moves it to the end.
    void AddParameter(const std::string& key, const std::string& value);
    void AddIntParameter(const std::string& key, int value);
    // Protocol ("http://" when empty), host, ":port" when set, "/", path and
    // the escaped query.
    std::string GetURL() const;
    // Keeps 0-9, A-Z, a-z, "_" and "."; every other byte becomes %XX.
    static std::string Escape(const std::string& text);

    // Takes the URL parts and parameters of another connection.
    void CopyRequest(const URLConnection& other);

    // One transfer (once per connection); afterwards the status is
    // kPerformed (HTTP status 200) or kFailed.
    bool Perform();

    int GetStatus() const { return m_Status; }
    void SetPort(int port) { m_Port = port; }
    const std::string& GetHost() const { return m_Host; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetProtocol() const { return m_Protocol; }
    const PropertyNode& GetParameters() const { return m_Parameters; }
    void SetDataWriter(iDataWriter* writer) { m_DataWriter = writer; }
    // Connect and total time-out; 0 for none.
    void SetTimeout(int milliseconds) { m_TimeoutMs = milliseconds; }
    // Polled during the transfer; true aborts it.
    void SetAbortCheck(std::function<bool()> check) { m_AbortCheck = std::move(check); }
    // A longer reply fails the transfer; 0 for no limit.
    void SetMaxReplyBytes(size_t bytes) { m_MaxReplyBytes = bytes; }

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);

    int m_Status = kNotPerformed;
    int m_Port = 0;
    std::string m_Host;
    std::string m_Path;
    std::string m_Protocol;
    PropertyNode m_Parameters;
    iDataWriter* m_DataWriter = nullptr;
    int m_TimeoutMs = 0;
    std::function<bool()> m_AbortCheck;
    size_t m_MaxReplyBytes = 0;
    size_t m_Received = 0;
};

// One request. The caller starts it and waits with WaitForStop(time-out);
// afterwards IsFinished is true and IsFailed tells whether the results are
// valid.
class OnlineHighscoreTask : public OvThread {
public:
    static constexpr size_t kMaxReplyBytes = 64 * 1024;

    // The connection gets the service URL and the parameters "game", "mode"
    // (0) and "action".
    OnlineHighscoreTask(const std::string& gameName, const std::string& url, const std::string& action,
                        int timeoutMs);
    ~OnlineHighscoreTask() override;

    // Marks the request failed and finished, then stops and joins the thread.
    void Terminate() override;

    bool IsFailed() const;
    bool IsFinished() const;
    int GetTimeout() const { return m_Timeout; }
    const std::string& GetGameName() const { return m_GameName; }
    // For the caller to add parameters before Start.
    URLConnection& GetConnection() { return m_Connection; }

protected:
    int Run() override;
    // 0 on success, below 0 on failure. Runs on the request's thread.
    virtual int Fetch() = 0;

    // Downloads the reply text (up to its first zero byte); false on failure.
    bool Download(std::string& reply);
    // Parses a reply with plain elements read as values; false unless it is
    // well-formed XML.
    static bool ReadReply(const std::string& reply, PropertyStore& store);
    // Runs apply under the lock unless the request has already been
    // finished (stopped at its time-out), so late results are dropped.
    void Commit(const std::function<void()>& apply);

    // Guards the connection while the thread copies it, and every result.
    mutable std::mutex m_Lock;

private:
    URLConnection m_Connection;
    std::string m_GameName;
    int m_Timeout;
    bool m_Failed = false;
    bool m_Finished = false;
};

// The number of scores the service holds and the player's place.
class OnlineHighscoreInfo : public OnlineHighscoreTask {
public:
    static constexpr int kTimeoutMs = 5000;

    // Action "info" with "name" and "uid".
    OnlineHighscoreInfo(const std::string& gameName, const std::string& url, const std::string& playerName,
                        int uid, int timeoutMs = kTimeoutMs);
    ~OnlineHighscoreInfo() override;

    // -1 until known.
    int GetCount() const;
    int GetPlace() const;

protected:
    // The reply must hold "count"; "place" is optional.
    int Fetch() override;

private:
    int m_Count = -1;
    int m_Place = -1;
};

// Ten rows of the online list from a first place on.
class OnlineHighscoreRange : public OnlineHighscoreTask {
public:
    static constexpr int kCount = 10;

    // Action "range" with "start" and "count"; rows are made by the factory.
    OnlineHighscoreRange(const std::string& gameName, const std::string& url, int firstPlace, int timeoutMs,
                         const std::shared_ptr<SharedFactory>& rowFactory);
    ~OnlineHighscoreRange() override;

    int GetFirstPlace() const { return m_FirstPlace; }
    // Rows by place; valid once finished and not failed.
    std::map<int, std::shared_ptr<HighScoreEntry>> GetRows() const;

protected:
    // Every node of the reply's list "entries" is one row, in place order
    // from the first place on.
    int Fetch() override;

private:
    int m_FirstPlace;
    std::shared_ptr<SharedFactory> m_RowFactory;
    std::map<int, std::shared_ptr<HighScoreEntry>> m_Rows;
};

} // namespace Ov2
