/*
 * Fetches online high-score data over HTTP on worker threads. URLConnection splits a URL into
 * protocol, host and path, adds percent-escaped query parameters and runs a single libcurl GET;
 * success means a completed transfer with HTTP status 200. OnlineHighscoreTask holds the request,
 * and its thread body copies it under the lock, downloads into a buffer, parses the text into a
 * PropertyStore and publishes results through Commit. m_Finished and m_Failed are set once, either
 * by Run or by Terminate, under the same mutex that guards the results, so a terminated task never
 * publishes. The info and range tasks add their own parameters and read "count"/"place" or a
 * vector of "entries".
 */
#include "engine/script/OnlineHighScore.h"

#include "engine/core/base/StringUtils.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"

#include <curl/curl.h>

#include <cstring>
#include <type_traits>
#include <mutex>

namespace Ov2 {

namespace {

// OnProgress declares int64_t parameters; this keeps its pointer a valid libcurl progress
// callback.
static_assert(std::is_same_v<curl_off_t, int64_t>, "progress callback signature");

void InitCurlOnce()
{
    static std::once_flag once;
    // Global curl setup is not thread-safe, so only the first caller performs it and others wait.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

void BufferDataWriter::Write(const char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        PushBack(bytes[i]);
}

URLConnection::URLConnection() : m_Parameters(std::string(), "Parameters") {}

URLConnection::~URLConnection() = default;

void URLConnection::SetURL(const std::string& url)
{
    size_t hostStart = 0;
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        hostStart = scheme + 3;
        while (hostStart < url.size() && url[hostStart] == '/')
            ++hostStart;
    }
    m_Protocol = url.substr(0, hostStart);
    const size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos) {
        // A ":port" inside the host is not split out; it stays part of m_Host.
        m_Host = url.substr(hostStart);
        m_Path.clear();
    } else {
        m_Host = url.substr(hostStart, slash - hostStart);
        m_Path = url.substr(slash + 1);
    }
}

void URLConnection::AddParameter(const std::string& key, const std::string& value)
{
    m_Parameters.AddValue(PropertyValue::FromString(key, value, true));
}

void URLConnection::AddIntParameter(const std::string& key, int value)
{
    AddParameter(key, StringFormat("%d", value));
}

std::string URLConnection::Escape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        // Unsigned, so the two hex digits come from 0..15; for example a space (0x20) gives "%20".
        // Only digits, letters, '_' and '.' are kept.
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z') || byte == '_' || byte == '.';
        if (keep) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

std::string URLConnection::GetURL() const
{
    // With no protocol from SetURL, plain http is assumed.
    std::string url = m_Protocol.empty() ? std::string("http://") : m_Protocol;
    url += m_Host;
    if (m_Port > 0)
        url += StringFormat(":%d", m_Port);
    // The slash is always added, so an empty path still ends in "/".
    url += "/" + m_Path;
    bool first = true;
    for (const PropertyPtr& parameter : m_Parameters.GetChildren()) {
        // Only value children become parameters, in insertion order; the first gets '?' and the
        // rest '&'.
        if (!parameter->IsValue())
            continue;
        url += first ? "?" : "&";
        first = false;
        url += Escape(parameter->GetId()) + "=" +
               Escape(static_cast<const PropertyValue&>(*parameter).GetString());
    }
    return url;
}

void URLConnection::CopyRequest(const URLConnection& other)
{
    m_Port = other.m_Port;
    m_Host = other.m_Host;
    m_Path = other.m_Path;
    m_Protocol = other.m_Protocol;
    // Parameters are cloned, so the copy shares no property objects with other. Writer, timeout,
    // limits and status are not copied.
    m_Parameters.Clear();
    for (const PropertyPtr& parameter : other.m_Parameters.GetChildren())
        m_Parameters.Add(parameter->Clone());
}

size_t URLConnection::OnWrite(char* data, size_t size, size_t count, void* self)
{
    auto* connection = static_cast<URLConnection*>(self);
    const size_t bytes = size * count;
    // The running total includes the rejected chunk, so once over the limit every later call fails
    // too; a limit of 0 means none.
    connection->m_Received += bytes;
    // Returning less than was given makes the transfer fail.
    if (connection->m_MaxReplyBytes > 0 && connection->m_Received > connection->m_MaxReplyBytes)
        return 0;
    for (size_t done = 0; done < bytes;) {
        // The writer takes an int count, so bytes go in pieces of at most 2^30.
        const int chunk = static_cast<int>(std::min<size_t>(bytes - done, 1 << 30));
        connection->m_DataWriter->Write(data + done, chunk);
        done += static_cast<size_t>(chunk);
    }
    return bytes;
}

int URLConnection::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    const auto* connection = static_cast<const URLConnection*>(self);
    // A nonzero return makes libcurl abort the transfer.
    return connection->m_AbortCheck() ? 1 : 0;
}

bool URLConnection::Perform()
{
    // A connection performs once; any further call fails and marks it failed.
    if (m_Status != kNotPerformed) {
        m_Status = kFailed;
        return false;
    }
    m_Status = kSettingUp;
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        m_Status = kFailed;
        return false;
    }
    const std::string url = GetURL();
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (ok && m_TimeoutMs > 0)
        ok = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_TimeoutMs)) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_TimeoutMs)) == CURLE_OK;
    if (ok && m_DataWriter)
        ok = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &URLConnection::OnWrite) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (ok && m_AbortCheck)
        ok = curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &URLConnection::OnProgress) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this) == CURLE_OK;
    long httpStatus = 0;
    ok = ok && curl_easy_perform(curl) == CURLE_OK &&
         curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus) == CURLE_OK && httpStatus == 200;
    curl_easy_cleanup(curl);
    m_Status = ok ? kPerformed : kFailed;
    return ok;
}

OnlineHighscoreTask::OnlineHighscoreTask(const std::string& gameName, const std::string& url,
                                         const std::string& action, int timeoutMs)
    : m_GameName(gameName), m_Timeout(timeoutMs)
{
    // Set up here, on the creating thread, before any transfer thread runs.
    InitCurlOnce();
    m_Connection.SetURL(url);
    m_Connection.AddParameter("game", gameName);
    m_Connection.AddIntParameter("mode", 0);
    m_Connection.AddParameter("action", action);
}

OnlineHighscoreTask::~OnlineHighscoreTask()
{
    // The body uses this object's members: it must end before they go.
    OvThread::Terminate();
}

void OnlineHighscoreTask::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A task that already finished keeps its outcome; only an unfinished one becomes failed.
        if (!m_Finished) {
            m_Failed = true;
            m_Finished = true;
        }
    }
    OvThread::Terminate();
}

bool OnlineHighscoreTask::IsFailed() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Failed;
}

bool OnlineHighscoreTask::IsFinished() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Finished;
}

int OnlineHighscoreTask::Run()
{
    const int result = Fetch();
    std::lock_guard<std::mutex> lock(m_Lock);
    // If Terminate got in first, its failed state stands and this result is dropped.
    if (!m_Finished) {
        m_Failed = result != 0;
        m_Finished = true;
    }
    return result;
}

void OnlineHighscoreTask::Commit(const std::function<void()>& apply)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // apply runs under the lock, so it must not call the locking getters, which would relock the
    // mutex.
    if (!m_Finished)
        apply();
}

bool OnlineHighscoreTask::Download(std::string& reply)
{
    // Working on a copy keeps the lock free during the network transfer.
    URLConnection connection;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        connection.CopyRequest(m_Connection);
    }
    BufferDataWriter writer;
    connection.SetDataWriter(&writer);
    connection.SetTimeout(m_Timeout);
    connection.SetMaxReplyBytes(kMaxReplyBytes);
    connection.SetAbortCheck([this] { return IsStopRequested(); });
    // An empty reply counts as failure.
    if (!connection.Perform() || writer.IsEmpty())
        return false;
    const char* begin = writer.begin();
    const void* zero = std::memchr(begin, 0, static_cast<size_t>(writer.Size()));
    // The reply ends at the first zero byte, or at the buffer's end if there is none.
    reply.assign(begin, zero ? static_cast<const char*>(zero) : writer.end());
    return true;
}

bool OnlineHighscoreTask::ReadReply(const std::string& reply, PropertyStore& store)
{
    if (!PropertyStore::CanParseText(reply))
        return false;
    // Set before LoadText so the reply is parsed with this mode.
    store.SetPlainElementsAsNodes(false);
    return PropertyStore::LoadText(store, reply);
}

OnlineHighscoreInfo::OnlineHighscoreInfo(const std::string& gameName, const std::string& url,
                                         const std::string& playerName, int uid, int timeoutMs)
    : OnlineHighscoreTask(gameName, url, "info", timeoutMs)
{
    GetConnection().AddParameter("name", playerName);
    GetConnection().AddIntParameter("uid", uid);
}

OnlineHighscoreInfo::~OnlineHighscoreInfo()
{
    // Fetch here writes this class's members, so the thread must stop before they are destroyed.
    OvThread::Terminate();
}

int OnlineHighscoreInfo::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Count;
}

int OnlineHighscoreInfo::GetPlace() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Place;
}

int OnlineHighscoreInfo::Fetch()
{
    std::string reply;
    PropertyStore store;
    if (!Download(reply) || !ReadReply(reply, store))
        return -1;
    std::shared_ptr<PropertyValue> count = store.GetValue("count");
    // "count" is required, while "place" is optional and becomes -1 when absent.
    if (!count)
        return -1;
    const int countValue = ParseInt(count->GetString());
    std::shared_ptr<PropertyValue> place = store.GetValue("place");
    const int placeValue = place ? ParseInt(place->GetString()) : -1;
    Commit([&] {
        m_Count = countValue;
        m_Place = placeValue;
    });
    return 0;
}

OnlineHighscoreRange::OnlineHighscoreRange(const std::string& gameName, const std::string& url, int firstPlace,
                                           int timeoutMs, const std::shared_ptr<SharedFactory>& rowFactory)
    : OnlineHighscoreTask(gameName, url, "range", timeoutMs), m_FirstPlace(firstPlace), m_RowFactory(rowFactory)
{
    GetConnection().AddIntParameter("start", firstPlace);
    GetConnection().AddIntParameter("count", kCount);
}

OnlineHighscoreRange::~OnlineHighscoreRange()
{
    // Stops the thread before m_Rows and the row factory are destroyed.
    OvThread::Terminate();
}

std::map<int, std::shared_ptr<HighScoreEntry>> OnlineHighscoreRange::GetRows() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Rows;
}

int OnlineHighscoreRange::Fetch()
{
    std::string reply;
    PropertyStore store;
    // Without a row factory the task fails before any download.
    if (!m_RowFactory || !Download(reply) || !ReadReply(reply, store))
        return -1;
    std::map<int, std::shared_ptr<HighScoreEntry>> rows;
    int place = m_FirstPlace;
    // A reply without "entries" still succeeds, committing an empty row map.
    if (std::shared_ptr<PropertyVector> entries = store.GetVector("entries")) {
        for (const PropertyPtr& element : entries->GetElements()) {
            if (!element->IsNode())
                continue;
            auto row = std::dynamic_pointer_cast<HighScoreEntry>(m_RowFactory->CreateFromProperties(element));
            if (!row)
                continue;
            row->SetPlace(place);
            // Places are numbered only for rows kept; with m_FirstPlace 11, skipped elements do
            // not consume a place, so three valid rows get 11, 12 and 13.
            rows[place++] = row;
        }
    }
    Commit([&] { m_Rows = std::move(rows); });
    return 0;
}

} // namespace Ov2
