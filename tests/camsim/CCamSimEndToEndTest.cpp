// The simulator run as a child process, checked from outside with curl, ffprobe and raw sockets.
#include "CCamSimControl.h"
#include "CCamSimProcess.h"
#include "CFramePainter.h"
#include "CHttpAuthenticator.h"
#include "CamSimTestTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>

using namespace std::chrono_literals;
using camsimtest::CRawConnection;
using camsimtest::ProbeValue;
using camsimtest::RunCommand;

namespace {

const char* const kDigest = "--digest -u admin:admin";

std::string Curl(const CCamSimProcess& sim, const std::string& pathAndQuery, const std::string& auth = kDigest) {
    return RunCommand("curl -s -g -w ' [%{http_code}]' " + auth + " '" + sim.HttpUrl(pathAndQuery) + "'", 10).output;
}

// ffprobe of the first seconds of a stream: codec, size and the number of decoded pictures.
std::string Probe(const std::string& url, const std::string& extra = "") {
    return RunCommand("ffprobe -v error " + extra + " -show_entries stream=codec_name,width,height,nb_read_frames"
                      " -count_frames -read_intervals %+1.5 '" + url + "'", 20).output;
}

TEST(CCamSimEndToEndTest, PrintsItsPortsAndServesEveryPageBehindDigest) {
    CCamSimProcess sim({"--auth", "digest"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    const char* const pages[] = {"/GetCameraType.cgi", "/GetMultimedia.cgi?CH=0", "/GetPTZ.cgi", "/GetPTZ.cgi?CH=0",
                                 "/GetMAC.cgi", "/GetVer.cgi", "/GetNetwork.cgi", "/GetGPIO.cgi"};
    const std::regex recordFormat("([A-Za-z0-9_]+=[^<]*<br>)+ \\[200\\]");
    for (const char* page : pages) EXPECT_TRUE(std::regex_match(Curl(sim, page), recordFormat)) << page;

    SCamSimReply bare = CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi");
    EXPECT_EQ(bare.status, 401);
    EXPECT_EQ(bare.headers["www-authenticate"].rfind("Digest realm=\"IP Camera\"", 0), 0u);
    EXPECT_TRUE(Curl(sim, "/NoSuchPage.cgi").ends_with("[404]"));
    EXPECT_NE(Curl(sim, "/GetVer.cgi", "--digest -u admin:wrong").find("[401]"), std::string::npos);

    const auto answered = control.WaitForRequest(
        [](const SCamSimRequest& r) { return r.path == "/GetMultimedia.cgi" && r.status == 200; }, 2s);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->query, "CH=0");
    EXPECT_EQ(answered->authorization.rfind("Digest username=\"admin\"", 0), 0u);
    EXPECT_TRUE(sim.Stop());
}

TEST(CCamSimEndToEndTest, EachRtspMountServesItsChannelsCodecAtItsSize) {
    CCamSimProcess sim({"--channels", "3", "--auth", "digest", "--size", "320x240"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    EXPECT_NE(Curl(sim, "/SetMultimedia.cgi?CH=1&Compression_Type=1&Jpeg_Quality=3&Video_Size=320x240&Fps=25&Mode=mjpeg")
                  .find("[200]"), std::string::npos);
    EXPECT_NE(Curl(sim, "/SetMultimedia.cgi?CH=2&Compression_Type=1&VBR=17&Video_Size=320x240&Fps=25&Mode=mpeg4")
                  .find("[200]"), std::string::npos);
    const std::pair<const char*, const char*> mounts[] = {{"/live1", "h264"}, {"/live2", "mjpeg"}, {"/live3", "mpeg4"}};
    for (const auto& [path, codec] : mounts) {
        const std::string url = "rtsp://admin:admin@127.0.0.1:" + std::to_string(sim.RtspPort()) + path;
        const std::string probe = Probe(url, "-rtsp_transport udp");
        EXPECT_EQ(ProbeValue(probe, "codec_name"), codec) << path << "\n" << probe;
        EXPECT_EQ(ProbeValue(probe, "width"), "320") << path;
        EXPECT_EQ(ProbeValue(probe, "height"), "240") << path;
        EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 10) << path;
    }
}

TEST(CCamSimEndToEndTest, ANewSizeAppliesToTheNextSessionOverHttpAndRtsp) {
    CCamSimProcess sim({"--codec", "mjpeg"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string stream = sim.HttpUrl("/GetStream.cgi?Video=0");
    std::string probe = Probe(stream);
    EXPECT_EQ(ProbeValue(probe, "codec_name"), "mjpeg") << probe;
    EXPECT_EQ(ProbeValue(probe, "width"), "640");

    EXPECT_NE(Curl(sim, "/SetMultimedia.cgi?CH=0&Compression_Type=1&Jpeg_Quality=5&Video_Size=160x120&Fps=10&Mode=mjpeg", "")
                  .find("[200]"), std::string::npos);
    probe = Probe(stream);
    EXPECT_EQ(ProbeValue(probe, "width"), "160") << probe;
    EXPECT_EQ(ProbeValue(probe, "height"), "120");
    probe = Probe(sim.RtspUrl("/live1"), "-rtsp_transport udp");
    EXPECT_EQ(ProbeValue(probe, "codec_name"), "mjpeg") << probe;
    EXPECT_EQ(ProbeValue(probe, "width"), "160");
}

TEST(CCamSimEndToEndTest, PicturesCarryAFrameCounterThatCountsUpWithoutGaps) {
    CCamSimProcess sim({"--codec", "mjpeg", "--size", "320x240"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const int width = 320, height = 240, pictures = 20;
    const auto decoded = RunCommand("ffmpeg -v error -i '" + sim.HttpUrl("/GetStream.cgi?Video=0") +
                                        "' -frames:v " + std::to_string(pictures) + " -f rawvideo -pix_fmt gray -", 20);
    ASSERT_EQ(decoded.output.size(), static_cast<std::size_t>(width * height * pictures));
    std::uint32_t previous = 0;
    for (int i = 0; i < pictures; ++i) {
        const auto* luma = reinterpret_cast<const std::uint8_t*>(decoded.output.data()) + i * width * height;
        const std::uint32_t code = camsim::CFramePainter::ReadCode(luma, width, width, height);
        if (i > 0) {
            EXPECT_EQ(code, previous + 1) << "picture " << i;
        }
        previous = code;
    }
}

TEST(CCamSimEndToEndTest, MpegFourStreamCarriesItsConfigurationBeforeTheFirstPicture) {
    CCamSimProcess sim({"--codec", "mpeg4", "--size", "320x240"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CRawConnection connection(sim.HttpPort());
    ASSERT_TRUE(connection.Send("GET /GetStream.cgi?Video=0 HTTP/1.1\r\nHost: camera\r\n\r\n"));
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (data.find("\r\n\r\n") == std::string::npos || data.size() < data.find("\r\n\r\n") + 64) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << data;
        data += connection.Receive(1s);
    }
    const std::string body = data.substr(data.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.substr(0, 4), std::string("\x00\x00\x01\xB0", 4)) << "starts with the VOS header";
    EXPECT_NE(body.find(std::string("\x00\x00\x01\x00", 4)), std::string::npos) << "video object start code";
    const auto probe = Probe(sim.HttpUrl("/GetStream.cgi?Video=0"), "-f m4v");
    EXPECT_EQ(ProbeValue(probe, "codec_name"), "mpeg4") << probe;
    EXPECT_EQ(ProbeValue(probe, "width"), "320");
}

TEST(CCamSimEndToEndTest, PauseHoldsTheStreamOpenAndDropClosesIt) {
    CCamSimProcess sim({"--codec", "mjpeg", "--size", "160x120"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    CRawConnection connection(sim.HttpPort());
    ASSERT_TRUE(connection.Send("GET /GetStream.cgi?Video=0 HTTP/1.1\r\nHost: camera\r\n\r\n"));
    ASSERT_FALSE(connection.Receive(5s).empty());

    ASSERT_TRUE(control.Pause());
    // Pictures already on their way may still arrive; then the line must fall silent.
    const auto silentBy = std::chrono::steady_clock::now() + 3s;
    while (!connection.Receive(700ms).empty()) ASSERT_LT(std::chrono::steady_clock::now(), silentBy);
    ASSERT_TRUE(control.Resume());
    EXPECT_FALSE(connection.Receive(5s).empty()) << "sending resumes on the same connection";

    ASSERT_TRUE(control.DropConnections());
    EXPECT_TRUE(connection.WaitForClose(5s));
}

TEST(CCamSimEndToEndTest, ForcedStatusesAndUnreachabilityAreAppliedAndUndone) {
    CCamSimProcess sim;
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    ASSERT_TRUE(control.FailNext(503, 2));
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi").status, 503);
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi").status, 503);
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi").status, 200);

    ASSERT_TRUE(control.SetReachable(false));
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi", {}, 2s).status, 0);
    EXPECT_FALSE(CRawConnection(sim.RtspPort()).Connected());
    ASSERT_TRUE(control.SetReachable(true));
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi").status, 200);
    EXPECT_TRUE(CRawConnection(sim.RtspPort()).Connected());

    const auto statuses = control.Requests();
    ASSERT_EQ(statuses.size(), 4u) << "the unreachable attempt never reached the camera";
    EXPECT_EQ(statuses[0].status, 503);
    EXPECT_EQ(statuses[3].status, 200);
}

TEST(CCamSimEndToEndTest, ForcedRtspStatusesAnswerTheFirstRequestAfterOptions) {
    CCamSimProcess sim;
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    ASSERT_TRUE(control.FailNext(503, 1, "rtsp"));
    EXPECT_NE(RunCommand("ffprobe -v error '" + sim.RtspUrl("/live1") + "' 2>&1", 10).output.find("5XX"), std::string::npos);
    const auto refused = control.WaitForRequest([](const SCamSimRequest& r) { return r.protocol == "rtsp" && r.status == 503; }, 2s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->method, "DESCRIBE");
    EXPECT_EQ(ProbeValue(Probe(sim.RtspUrl("/live1")), "codec_name"), "h264") << "only one request was refused";
}

TEST(CCamSimEndToEndTest, GpioAndPtzStateIsVisibleToTheControlApi) {
    CCamSimProcess sim({"--inputs", "2", "--outputs", "2", "--channels", "2"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    ASSERT_TRUE(control.SetInput(2, true));
    EXPECT_NE(CCamSimControl::HttpGet(sim.HttpPort(), "/GetGPIO.cgi").body.find("Input2Trig=1<br>"), std::string::npos);
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/SetGPIO.cgi?Out1STA=1").status, 200);
    EXPECT_EQ(control.Outputs(), (std::vector<int>{1, 0}));

    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/SetPTZ.cgi?CH=1&PointName=3:preset3&Dir=Preset3").status, 200);
    const auto ptz = control.Ptz(1);
    ASSERT_TRUE(ptz);
    EXPECT_EQ(ptz->presets.at(3), "preset3");
    EXPECT_EQ(ptz->lastCommand, "Dir=Preset3&PointName=3:preset3");
    EXPECT_TRUE(control.Ptz(0)->presets.empty());

    ASSERT_TRUE(control.Reset());
    EXPECT_EQ(control.Outputs(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(control.Requests().empty());
}

TEST(CCamSimEndToEndTest, GarbageFromAClientGetsAnErrorAndTheCameraCarriesOn) {
    CCamSimProcess sim({"--auth", "digest"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    {
        CRawConnection connection(sim.HttpPort());
        ASSERT_TRUE(connection.Send("\x01\x02 not http at all\r\n\r\n"));
        EXPECT_NE(connection.Receive(3s).find(" 400 "), std::string::npos);
    }
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi", {"Authorization: Digest username=\"admin"}).status, 400);
    EXPECT_EQ(CCamSimControl::HttpGet(sim.HttpPort(), "/GetVer.cgi", {"Authorization: Basic !!!"}).status, 401);
    {
        CRawConnection rtsp(sim.RtspPort());
        ASSERT_TRUE(rtsp.Send("DESCRIBE garbage\r\n\r\n\x7f\x00\xff"));
        rtsp.Receive(1s);
    }
    EXPECT_NE(Curl(sim, "/GetVer.cgi").find("[200]"), std::string::npos);
    EXPECT_TRUE(sim.Stop()) << "exits cleanly on SIGTERM";
}

// The RTSP exchange exactly as the driver writes it: Digest without qop whose uri is the base
// URL for every method, client ports in SETUP, media on those UDP ports.
class CDriverStyleRtspClient {
public:
    CDriverStyleRtspClient(int port, std::string path) : m_connection(port), m_port(port), m_path(std::move(path)) {}

    std::string Request(const std::string& method, const std::string& url, const std::string& extra) {
        std::string request = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) + "\r\n";
        if (!m_nonce.empty()) {
            const std::string ha1 = camsim::Md5Hex("admin:" + m_realm + ":admin");
            const std::string ha2 = camsim::Md5Hex(method + ":" + Base());
            request += "Authorization: Digest username=\"admin\", realm=\"" + m_realm + "\", nonce=\"" + m_nonce +
                       "\", uri=\"" + Base() + "\", response=\"" + camsim::Md5Hex(ha1 + ":" + m_nonce + ":" + ha2) + "\"\r\n";
        }
        if (!m_session.empty()) request += "Session: " + m_session + "\r\n";
        request += extra + "User-Agent: Talvex\r\n\r\n";
        m_connection.Send(request);
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!Complete(answer) && std::chrono::steady_clock::now() < deadline) answer += m_connection.Receive(1s);
        Learn(answer);
        return answer;
    }

    std::string Base() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + m_path; }
    // Whatever else arrives on the connection (interleaved media after PLAY).
    std::string ReceiveMore(std::chrono::milliseconds timeout) { return m_connection.Receive(timeout); }

private:
    static bool Complete(const std::string& answer) {
        const auto head = answer.find("\r\n\r\n");
        if (head == std::string::npos) return false;
        std::smatch length;
        const std::string headers = answer.substr(0, head);
        if (!std::regex_search(headers, length, std::regex("Content-Length: (\\d+)"))) return true;
        return answer.size() >= head + 4 + std::stoul(length[1]);
    }
    void Learn(const std::string& answer) {
        std::smatch match;
        if (std::regex_search(answer, match, std::regex("WWW-Authenticate: Digest realm=\"([^\"]*)\", nonce=\"([^\"]*)\""))) {
            m_realm = match[1];
            m_nonce = match[2];
        }
        if (std::regex_search(answer, match, std::regex("Session: ([^;\r\n]+)"))) m_session = match[1];
    }

    CRawConnection m_connection;
    const int m_port;
    const std::string m_path;
    int m_cseq = 0;
    std::string m_realm, m_nonce, m_session;
};

class CUdpPort {
public:
    CUdpPort() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~CUdpPort() { close(m_fd); }
    CUdpPort(const CUdpPort&) = delete;
    CUdpPort& operator=(const CUdpPort&) = delete;
    bool Bind(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    int Port() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    std::string Receive(std::chrono::milliseconds timeout) {
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return {};
        std::string datagram(2048, '\0');
        const ssize_t n = recv(m_fd, datagram.data(), datagram.size(), 0);
        datagram.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return datagram;
    }

private:
    const int m_fd;
};

// A client's RTP and RTCP ports, neighbours as an RTSP client_port range
// names them. The system picks the first; its neighbour may already belong
// to another program (the suites run side by side), and then a new pair is
// tried rather than the test failing.
struct SUdpPortPair {
    std::unique_ptr<CUdpPort> rtp;
    std::unique_ptr<CUdpPort> rtcp;
    bool Bind() {
        for (int attempt = 0; attempt < 32; ++attempt) {
            rtp = std::make_unique<CUdpPort>();
            rtcp = std::make_unique<CUdpPort>();
            if (rtp->Bind(0) && rtp->Port() < 65535 && rtcp->Bind(rtp->Port() + 1)) return true;
        }
        return false;
    }
};

TEST(CCamSimEndToEndTest, ADriverStyleDigestSessionGetsRtpAndRtcpOnItsSetupPorts) {
    CCamSimProcess sim({"--auth", "digest", "--size", "320x240"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string network = CCamSimControl::HttpGet(sim.HttpPort(), "/GetNetwork.cgi").body;
    EXPECT_EQ(network.find("Path_Live1=/live1<br>") != std::string::npos, false) << "pages need credentials";

    SUdpPortPair ports;
    ASSERT_TRUE(ports.Bind()) << "RTCP goes on the next port";
    CUdpPort& rtp = *ports.rtp;
    CUdpPort& rtcp = *ports.rtcp;
    CDriverStyleRtspClient client(sim.RtspPort(), "/live1");
    EXPECT_NE(client.Request("DESCRIBE", client.Base(), "Accept: application/sdp\r\n").find("401 Unauthorized"), std::string::npos);
    const std::string describe = client.Request("DESCRIBE", client.Base(), "Accept: application/sdp\r\n");
    ASSERT_NE(describe.find("RTSP/1.0 200 OK"), std::string::npos) << describe;
    EXPECT_NE(describe.find("sprop-parameter-sets="), std::string::npos);
    std::smatch control;
    ASSERT_TRUE(std::regex_search(describe, control, std::regex("m=video[^]*a=control:(\\S+)")));
    const std::string setup = client.Request("SETUP", client.Base() + "/" + control[1].str(),
                                             "Transport: RTP/AVP;unicast;client_port=" + std::to_string(rtp.Port()) +
                                                 "-" + std::to_string(rtcp.Port()) + "\r\n");
    ASSERT_NE(setup.find("RTSP/1.0 200 OK"), std::string::npos) << setup;
    ASSERT_NE(client.Request("PLAY", client.Base(), "Range: npt=0.000-\r\n").find("RTSP/1.0 200 OK"), std::string::npos);

    const std::string packet = rtp.Receive(5s);
    ASSERT_GE(packet.size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>(packet[0]) >> 6, 2) << "RTP version 2";
    EXPECT_EQ(static_cast<unsigned char>(packet[1]) & 0x7F, 96);
    const std::string report = rtcp.Receive(10s);
    ASSERT_GE(report.size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(report[1]), 200) << "a sender report";
    EXPECT_NE(client.Request("TEARDOWN", client.Base(), "").find("RTSP/1.0 200 OK"), std::string::npos);
}

// The firewall that drops UDP: the session is answered exactly as always, the media never
// reaches the ports the client named, an interleaved session on the same camera streams, and
// allowing UDP again serves the next session normally.
TEST(CCamSimEndToEndTest, DroppedUdpAnswersEverySessionButSendsNothingToItsPorts) {
    CCamSimProcess sim({"--auth", "digest", "--size", "320x240"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    ASSERT_TRUE(control.DropUdp());
    const auto udpSession = [&](CUdpPort& rtp, CUdpPort& rtcp) {
        CDriverStyleRtspClient client(sim.RtspPort(), "/live1");
        client.Request("DESCRIBE", client.Base(), "Accept: application/sdp\r\n");
        const std::string describe = client.Request("DESCRIBE", client.Base(), "Accept: application/sdp\r\n");
        std::smatch media;
        EXPECT_TRUE(std::regex_search(describe, media, std::regex("m=video[^]*a=control:(\\S+)"))) << describe;
        const std::string ports = std::to_string(rtp.Port()) + "-" + std::to_string(rtcp.Port());
        const std::string setup = client.Request("SETUP", client.Base() + "/" + media[1].str(),
                                                 "Transport: RTP/AVP;unicast;client_port=" + ports + "\r\n");
        EXPECT_NE(setup.find("RTSP/1.0 200 OK"), std::string::npos) << setup;
        EXPECT_NE(setup.find("client_port=" + ports), std::string::npos) << setup;
        EXPECT_NE(client.Request("PLAY", client.Base(), "Range: npt=0.000-\r\n").find("RTSP/1.0 200 OK"), std::string::npos);
        const std::string packet = rtp.Receive(3s);
        EXPECT_NE(client.Request("TEARDOWN", client.Base(), "").find("RTSP/1.0 200 OK"), std::string::npos);
        return packet;
    };
    {
        SUdpPortPair ports;
        ASSERT_TRUE(ports.Bind());
        EXPECT_EQ(udpSession(*ports.rtp, *ports.rtcp), "");
        EXPECT_EQ(ports.rtcp->Receive(0ms), "");
        EXPECT_EQ(control.WithheldUdpDestinations(), 2) << "its RTP and its RTCP port";
    }
    {
        CDriverStyleRtspClient client(sim.RtspPort(), "/live1");
        client.Request("DESCRIBE", client.Base(), "Accept: application/sdp\r\n");
        const std::string describe = client.Request("DESCRIBE", client.Base(), "Accept: application/sdp\r\n");
        std::smatch media;
        ASSERT_TRUE(std::regex_search(describe, media, std::regex("m=video[^]*a=control:(\\S+)"))) << describe;
        const std::string setup = client.Request("SETUP", client.Base() + "/" + media[1].str(),
                                                 "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
        ASSERT_NE(setup.find("RTSP/1.0 200 OK"), std::string::npos) << setup;
        std::string stream = client.Request("PLAY", client.Base(), "Range: npt=0.000-\r\n");
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (stream.find(std::string("$\0", 2)) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            stream += client.ReceiveMore(500ms);
        EXPECT_NE(stream.find(std::string("$\0", 2)), std::string::npos) << "RTP on interleaved channel 0";
    }
    EXPECT_EQ(control.WithheldUdpDestinations(), 2);
    ASSERT_TRUE(control.SetUdpAllowed(true));
    SUdpPortPair ports;
    ASSERT_TRUE(ports.Bind());
    EXPECT_GE(udpSession(*ports.rtp, *ports.rtcp).size(), 12u);
    EXPECT_EQ(control.WithheldUdpDestinations(), 2);
}

// A held RTSP request is read but answered only after its time or once released; a hold for
// one method lets the others through.
TEST(CCamSimEndToEndTest, AHeldRtspRequestIsAnsweredAfterItsTimeOrOnceReleased) {
    CCamSimProcess sim;
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CCamSimControl control(sim.ControlPort());
    const std::string url = sim.RtspUrl("/live1");
    const auto request = [&](const char* method, int cseq) {
        return std::string(method) + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
    };
    const auto answer = [](CRawConnection& connection, std::chrono::milliseconds within) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (text.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            text += connection.Receive(50ms);
        return text;
    };
    EXPECT_EQ(control.Call("rtsp-hold?ms=10&method=RECORD").status, 400);
    EXPECT_EQ(control.Call("rtsp-hold?ms=60001").status, 400);

    ASSERT_TRUE(control.HoldRtspNext(0, 1, "DESCRIBE"));
    CRawConnection connection(sim.RtspPort());
    ASSERT_TRUE(connection.Send(request("OPTIONS", 1)));
    EXPECT_NE(answer(connection, 3s).find("RTSP/1.0 200 OK"), std::string::npos) << "not the held method";
    ASSERT_TRUE(connection.Send(request("DESCRIBE", 2)));
    EXPECT_EQ(answer(connection, 1500ms), "");
    EXPECT_EQ(control.HeldRtspRequests(), 1);
    ASSERT_TRUE(control.ReleaseRtsp());
    EXPECT_NE(answer(connection, 5s).find("RTSP/1.0 200 OK"), std::string::npos);
    EXPECT_EQ(control.HeldRtspRequests(), 0);

    ASSERT_TRUE(control.HoldRtspNext(1000));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(connection.Send(request("DESCRIBE", 3)));
    EXPECT_NE(answer(connection, 5s).find("CSeq: 3"), std::string::npos);
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(waited, 1000ms);
    EXPECT_LT(waited, 4s);
    ASSERT_TRUE(connection.Send(request("DESCRIBE", 4)));
    EXPECT_NE(answer(connection, 800ms).find("CSeq: 4"), std::string::npos) << "one hold, one request";
    EXPECT_TRUE(sim.Stop());
}

}  // namespace
