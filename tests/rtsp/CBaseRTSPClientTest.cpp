// The RTSP client against a scripted camera on a loopback TCP socket.
#include "rtsp/CBaseRTSPClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "CRecordingLog.h"
#include "base/Md5.h"
#include "http/ReplyLookups.h"
#include "platform/PlatformSocket.h"

namespace {

using namespace talvex;

std::string Header(const std::string& request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

std::string Param(const std::string& header, const std::string& name) {
    std::string v = HUtils::FindRecordValue(name, "=", header.substr(header.find(' ') + 1), ",");
    v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
    return v;
}

// Accepts one connection and answers every request with what Answer gives
// for it (the request text and its index); an empty answer closes.
class CScriptedCamera {
public:
    explicit CScriptedCamera(std::function<std::string(const std::string&, std::size_t)> answer)
        : m_answer(std::move(answer)) {
        m_listener = platform::ListenLoopback(Port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedCamera() {
        platform::ShutdownSocket(m_listener);
        m_thread.join();
        platform::CloseSocket(m_listener);
    }
    template <typename P>
    bool WaitFor(P predicate) {
        std::unique_lock<std::mutex> lock(Mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), predicate);
    }
    std::vector<std::string> Requests;  // guarded by Mutex
    std::mutex Mutex;
    uint16_t Port = 0;

private:
    void Serve() {
        platform::SocketHandle s = nullptr;
        if (platform::Accept(m_listener, 20000, s) != platform::EIoResult::Ok)
            return;
        std::string pending;
        char buffer[4096];
        for (;;) {
            std::size_t n = 0;
            const platform::EIoResult r = platform::Receive(s, buffer, sizeof(buffer), n, 200);
            if (r == platform::EIoResult::TimedOut) {
                std::lock_guard<std::mutex> lock(Mutex);
                if (m_closing)
                    break;
                continue;
            }
            if (r != platform::EIoResult::Ok || n == 0)
                break;
            pending.append(buffer, n);
            std::size_t end;
            while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
                const std::string request = pending.substr(0, end + 4);
                pending.erase(0, end + 4);
                std::size_t index;
                {
                    std::lock_guard<std::mutex> lock(Mutex);
                    Requests.push_back(request);
                    index = Requests.size() - 1;
                    m_changed.notify_all();
                }
                const std::string answer = m_answer(request, index);
                if (!answer.empty())
                    platform::SendAll(s, answer.data(), answer.size());
            }
        }
        platform::CloseSocket(s);
    }
    std::function<std::string(const std::string&, std::size_t)> m_answer;
    platform::SocketHandle m_listener = nullptr;
    std::thread m_thread;
    std::condition_variable m_changed;
    bool m_closing = false;
};

std::string Ok(const std::string& request, const std::string& extra = {}, const std::string& body = {}) {
    std::string a = "RTSP/1.0 200 OK\r\nCSeq: " + Header(request, "CSeq") + "\r\n" + extra;
    if (!body.empty())
        a += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return a + "\r\n" + body;
}

const std::string kSdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n";

struct SDigestCase {
    const char* name;
    const char* challengeExtra;
    bool qop;
};

// A strict Digest camera: every request needs an answer whose uri is its
// own request line URL, with qop when offered.
TEST(CBaseRTSPClientTest, DigestSessionWithKeepAliveAndTeardown) {
    const SDigestCase cases[] = {{"without qop", "", false}, {"with qop", ", qop=\"auth\"", true}};
    for (const SDigestCase& c : cases) {
        std::vector<std::string> failures;
        CScriptedCamera camera([&](const std::string& request, std::size_t) -> std::string {
            const std::string auth = Header(request, "Authorization");
            const std::string method = request.substr(0, request.find(' '));
            const std::string url = request.substr(method.size() + 1, request.find(' ', method.size() + 1) - method.size() - 1);
            if (auth.empty())
                return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + Header(request, "CSeq") +
                       "\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n0nce\"" + c.challengeExtra + "\r\n\r\n";
            std::string expected;
            const std::string ha1 = Md5Hex("admin:cam:secret");
            const std::string ha2 = Md5Hex(method + ":" + url);
            if (c.qop)
                expected = Md5Hex(ha1 + ":n0nce:" + Param(auth, "nc") + ":" + Param(auth, "cnonce") + ":auth:" + ha2);
            else
                expected = Md5Hex(ha1 + ":n0nce:" + ha2);
            if (Param(auth, "uri") != url || Param(auth, "response") != expected ||
                (c.qop != !Param(auth, "qop").empty()))
                return "RTSP/1.0 403 Forbidden\r\nCSeq: " + Header(request, "CSeq") + "\r\n\r\n";
            if (method == "DESCRIBE")
                return Ok(request, "Content-Type: application/sdp\r\n", kSdp);
            if (method == "SETUP")
                return Ok(request, "Session: 5EED;timeout=2\r\n");
            return Ok(request);
        });
        CBaseRTSPClient client(nullptr);
        RTSPConnectionSettings settings;
        settings.Host = "127.0.0.1";
        settings.Port = camera.Port;
        settings.UserName = "admin";
        settings.Password = "secret";
        settings.StreamPath = "/live1";
        settings.ClientRtpPort = 6970;
        settings.ClientRtcpPort = 6971;
        ASSERT_TRUE(client.StartSession(settings, nullptr)) << c.name;
        // Two OPTIONS at half the two-second time-out prove the keep-alive.
        ASSERT_TRUE(camera.WaitFor([&] {
            return std::count_if(camera.Requests.begin(), camera.Requests.end(),
                                 [](const std::string& r) { return r.rfind("OPTIONS", 0) == 0; }) >= 2;
        })) << c.name;
        client.StopSession();
        std::lock_guard<std::mutex> lock(camera.Mutex);
        std::vector<std::string> lines;
        for (const std::string& r : camera.Requests)
            lines.push_back(r.substr(0, r.find("\r\n")));
        ASSERT_GE(lines.size(), 7u) << c.name;
        EXPECT_EQ(lines[0], "DESCRIBE rtsp://127.0.0.1:" + std::to_string(camera.Port) + "/live1 RTSP/1.0");
        EXPECT_EQ(lines[1], lines[0]);
        EXPECT_EQ(lines[2], "SETUP rtsp://127.0.0.1:" + std::to_string(camera.Port) + "/live1/trackID=1 RTSP/1.0");
        EXPECT_EQ(Header(camera.Requests[2], "Transport"), "RTP/AVP;unicast;client_port=6970-6971");
        EXPECT_EQ(Header(camera.Requests[2], "CSeq"), "3");
        EXPECT_EQ(lines[3].substr(0, 5), "PLAY ");
        EXPECT_EQ(Header(camera.Requests[3], "Session"), "5EED");
        EXPECT_EQ(lines[4].substr(0, 8), "OPTIONS ");
        EXPECT_EQ(lines.back().substr(0, 9), "TEARDOWN ") << c.name;
        if (c.qop) {
            EXPECT_EQ(Param(Header(camera.Requests[2], "Authorization"), "nc"), "00000002");
        }
    }
}

// A camera that names itself with the credentials it was given: the line
// that reports its refused challenge must not carry them on.
TEST(CBaseRTSPClientTest, TheRefusedChallengeLineMasksCredentialsInTheCameraUrl) {
    CScriptedCamera camera([&](const std::string& request, std::size_t) -> std::string {
        return "RTSP/1.0 401 Unauthorized\r\nCSeq: " + Header(request, "CSeq") +
               "\r\nContent-Base: rtsp://admin:secret@127.0.0.1/live1/\r\n"
               "WWW-Authenticate: Digest realm=\"a\x01b\", nonce=\"n0nce\"\r\n\r\n";
    });
    wftest::CRecordingLog log;
    CBaseRTSPClient client(&log);
    RTSPConnectionSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = camera.Port;
    settings.UserName = "admin";
    settings.Password = "secret";
    settings.StreamPath = "/live1";
    client.StartSession(settings, nullptr);
    client.StopSession();
    EXPECT_EQ(log.Count("Refused the Digest challenge of rtsp://***@127.0.0.1/live1/"), 1u);
    EXPECT_EQ(log.Count("secret"), 0u);
}

TEST(CBaseRTSPClientTest, AnswerLimits) {
    struct SCase {
        const char* name;
        std::function<std::string(const std::string&)> answer;
        bool setupSent;
    };
    std::string manyHeaders;
    for (int i = 0; i < 60; ++i)
        manyHeaders += "X-Vendor-Header-" + std::to_string(i) + ": some value\r\n";
    const SCase cases[] = {
        {"long head within the limit", [&](const std::string& r) { return Ok(r, manyHeaders, kSdp); }, true},
        {"head beyond the limit",
         [&](const std::string& r) { return Ok(r, std::string(kMaxRTSPHeadBytes, 'x') + "\r\n", kSdp); }, false},
        {"body beyond the limit",
         [&](const std::string& r) {
             return "RTSP/1.0 200 OK\r\nCSeq: " + Header(r, "CSeq") + "\r\nContent-Length: 70000\r\n\r\n" + kSdp;
         },
         false},
        {"content-length overflow",
         [&](const std::string& r) {
             return "RTSP/1.0 200 OK\r\nCSeq: " + Header(r, "CSeq") + "\r\nContent-Length: 4294967297\r\n\r\n" + kSdp;
         },
         false},
    };
    for (const SCase& c : cases) {
        CScriptedCamera camera([&](const std::string& request, std::size_t index) -> std::string {
            return index == 0 ? c.answer(request) : Ok(request);
        });
        CBaseRTSPClient client(nullptr);
        RTSPConnectionSettings settings;
        settings.Host = "127.0.0.1";
        settings.Port = camera.Port;
        settings.ReceiveTimeout = 500;
        ASSERT_TRUE(client.StartSession(settings, nullptr));
        if (c.setupSent) {
            ASSERT_TRUE(camera.WaitFor([&] { return camera.Requests.size() >= 2; })) << c.name;
            client.StopSession();
            EXPECT_EQ(camera.Requests[1].substr(0, 6), "SETUP ") << c.name;
        } else {
            // The thread ends after the failed DESCRIBE without another request.
            for (int i = 0; i < 200 && client.IsRunning(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(client.IsRunning()) << c.name;
            client.StopSession();
            std::lock_guard<std::mutex> lock(camera.Mutex);
            EXPECT_EQ(camera.Requests.size(), 1u) << c.name;
        }
    }
}

TEST(CBaseRTSPClientTest, SilentServerIsBoundedByTheReceiveTimeout) {
    CScriptedCamera camera([](const std::string&, std::size_t) { return std::string(); });
    CBaseRTSPClient client(nullptr);
    RTSPConnectionSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = camera.Port;
    settings.ReceiveTimeout = 300;
    ASSERT_TRUE(client.StartSession(settings, nullptr));
    for (int i = 0; i < 400 && client.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(client.IsRunning());
    client.StopSession();
}

}  // namespace
