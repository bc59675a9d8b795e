// wrenfield-host: a recorder host for the Wrenfield driver, loading the
// library at run time through its exports and the SDK headers only.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "CArguments.h"
#include "CCaptureCommand.h"
#include "CDemoCommand.h"
#include "CDriverLibrary.h"
#include "CDriverLog.h"
#include "CIoCommand.h"
#include "CProbeCommand.h"
#include "CPtzCommand.h"

namespace {

using namespace wfhost;

constexpr const char* kUsage =
    "usage: wrenfield-host [--library PATH] [--log FILE] [--verbose] COMMAND ...\n"
    "  probe   CAMERA [--json]\n"
    "  capture CAMERA [--channel N ...] [--seconds S | --frames N] [--codec h264|mjpeg|mpeg4] [--rtsp]\n"
    "                 [--size WxH] [--fps F] [--quality Q] [--out DIR] [--discard] [--json] [--quiet]\n"
    "  ptz     CAMERA [--channel N] [--for MS] move DIR [SPEED] | zoom in|out | focus near|far |\n"
    "                 iris open|close | stop | preset add|goto|remove NAME | preset list\n"
    "  io      CAMERA watch [--seconds S] | set N on|off\n"
    "  demo    [--camsim PATH] [--out DIR] [--seconds S]\n"
    "CAMERA: http://user:password@host:port?model=M&inputs=N&stream=h264&di=N&do=N&pN=VALUE\n";

int Fail(const std::string& line, int status) {
    std::fprintf(stderr, "wrenfield-host: %s\n", line.c_str());
    return status;
}

void OnInterrupt(int) { CCaptureCommand::RequestStop(); }

struct SCommon {
    std::string library;
    std::string logPath;
    bool verbose = false;
    bool probe = true;
};

// probe, ptz and io: the camera text comes first, the command's words after it.
int RunCameraCommand(const std::string& command, CArguments& arguments, const SCommon& common,
                     CDriverLibrary& library) {
    std::string error;
    SCaptureOptions captureOptions;
    std::string channelText;
    double seconds = 10;
    double forMs = 1000;
    const bool json = command != "capture" && arguments.TakeFlag("--json");
    if (command == "capture" && !CCaptureCommand::ParseOptions(arguments, captureOptions, error)) return Fail(error, 2);
    if (command != "capture" && (!arguments.TakeValue("--channel", channelText, error) ||
                                 !arguments.TakeNumber("--for", 0, 60000, forMs, error) ||
                                 !arguments.TakeNumber("--seconds", 0.1, 86400, seconds, error)))
        return Fail(error, 2);
    std::vector<std::string> words;
    if (!arguments.Rest(words, error)) return Fail(error, 2);
    if (words.empty()) return Fail(command + " needs a camera text, e.g. http://admin:admin@127.0.0.1:80", 2);
    auto camera = CCameraText::Parse(words[0], error);
    if (!camera) return Fail("camera text: " + error, 2);
    words.erase(words.begin());
    unsigned int channel = 0;
    if (!channelText.empty()) {
        const auto number = CArguments::Number(channelText);
        if (!number || *number < 0 || *number > 63 || *number != static_cast<unsigned int>(*number))
            return Fail("--channel \"" + channelText + "\" is not an input number from 0 to 63", 2);
        channel = static_cast<unsigned int>(*number);
    }
    SPtzAction ptzAction;
    SIoAction ioAction;
    if (command == "ptz" && !CPtzCommand::ParseAction(words, ptzAction, error)) return Fail(error, 2);
    if (command == "io" && !CIoCommand::ParseAction(words, ioAction, error)) return Fail(error, 2);
    if ((command == "probe" || command == "capture") && !words.empty())
        return Fail(command + " takes nothing after the camera text but options", 2);

    CSecretMask mask;
    mask.Add(camera->password);
    CDriverLog log(mask);
    if (common.verbose) log.SetEcho(stderr);
    if (!common.logPath.empty() && command != "capture" && !log.OpenFile(common.logPath))
        return Fail("cannot write the log file " + common.logPath, 1);
    CDriverSession session(library, log);
    if (command == "probe") return CProbeCommand(session, mask).Run(*camera, json, stdout);
    if (command == "capture") {
        if (captureOptions.logPath.empty()) captureOptions.logPath = common.logPath;
        captureOptions.probe = common.probe;
        return CCaptureCommand(session, log, captureOptions).Run(*camera, stdout);
    }
    if (command == "ptz")
        return CPtzCommand(session, channel, static_cast<int>(forMs)).Run(*camera, ptzAction, stdout, common.probe);
    return CIoCommand(session, seconds, stdout).Run(*camera, ioAction, common.probe);
}

int RunDemo(CArguments& arguments, const SCommon& common, CDriverLibrary& library) {
    std::string error;
    std::string camsim = CDemoCommand::DefaultCamsimPath();
    std::string outDir = "demo-output";
    double seconds = 3;
    std::vector<std::string> words;
    if (!arguments.TakeValue("--camsim", camsim, error) || !arguments.TakeValue("--out", outDir, error) ||
        !arguments.TakeNumber("--seconds", 1, 600, seconds, error) || !arguments.Rest(words, error))
        return Fail(error, 2);
    if (!words.empty()) return Fail("demo takes no camera text", 2);
    CSecretMask mask;
    mask.Add(CDemoCommand::kPassword);
    CDriverLog log(mask);
    if (common.verbose) log.SetEcho(stderr);
    return CDemoCommand(library, log, outDir, seconds).Run(camsim, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CArguments arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (arguments.TakeFlag("--help") || arguments.TakeFlag("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Options of the host itself, wherever they stand.
    SCommon common;
    std::string error;
    common.verbose = arguments.TakeFlag("--verbose");
    common.probe = !arguments.TakeFlag("--no-probe");
    if (!arguments.TakeValue("--library", common.library, error) || !arguments.TakeValue("--log", common.logPath, error))
        return Fail(error, 2);
    const std::string command = arguments.TakeCommand();
    if (command != "probe" && command != "capture" && command != "ptz" && command != "io" && command != "demo")
        return Fail(command.empty() ? "no command given (probe, capture, ptz, io, demo)"
                                    : "unknown command \"" + command + "\" (probe, capture, ptz, io, demo)",
                    2);
    CDriverLibrary library;
    if (!library.Load(common.library.empty() ? CDriverLibrary::DefaultPath() : common.library, error))
        return Fail(error, 1);
    std::signal(SIGINT, OnInterrupt);
    return command == "demo" ? RunDemo(arguments, common, library)
                             : RunCameraCommand(command, arguments, common, library);
}
