#include "CCameraText.h"

#include <charconv>

#include "wrenfield/DriverParams.h"

namespace wfhost {

namespace {

constexpr std::string_view kScheme = "http://";
// Characters the driver refuses in an address; caught here with a clearer line.
constexpr std::string_view kBadAddressCharacters = "@#$%^&*(){}[]/\\+=|:;,~'\"!?";

bool ParseNumber(std::string_view text, uint32_t low, uint32_t high, uint32_t& value) {
    if (text.empty()) return false;
    uint32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

int32_t CCameraText::StreamTypeOf(std::string_view name) {
    using namespace talvex::ipcapture;
    if (name == "mjpeg") return kStreamTypeMjpeg;
    if (name == "mpeg4") return kStreamTypeMpeg4;
    if (name == "h264") return kStreamTypeH264;
    return 0;
}

const char* CCameraText::StreamName(int32_t streamType) {
    using namespace talvex::ipcapture;
    switch (streamType) {
        case kStreamTypeMjpeg: return "mjpeg";
        case kStreamTypeMpeg4: return "mpeg4";
        case kStreamTypeH264: return "h264";
        default: return "";
    }
}

std::optional<SCamera> CCameraText::Parse(std::string_view text, std::string& error) {
    if (text.empty()) {
        error = "camera text is empty (expected http://user:password@host:port)";
        return std::nullopt;
    }
    if (text.substr(0, kScheme.size()) != kScheme) {
        error = "camera text must start with http:// (expected http://user:password@host:port)";
        return std::nullopt;
    }
    text.remove_prefix(kScheme.size());
    const auto question = text.find('?');
    std::string_view rest = text.substr(0, question);
    const std::string_view options = question == std::string_view::npos ? std::string_view() : text.substr(question + 1);
    // The password may hold '/', so the path starts after the last '@'.
    const auto at = rest.rfind('@');
    const auto slash = rest.find('/', at == std::string_view::npos ? 0 : at);
    if (slash != std::string_view::npos) {
        if (rest.substr(slash) != "/") {
            error = "camera text has a path " + Quoted(rest.substr(slash)) + "; options go after '?'";
            return std::nullopt;
        }
        rest = rest.substr(0, slash);
    }
    SCamera camera;
    if (!ParseAuthority(rest, camera, error) || !ParseOptions(options, camera, error)) return std::nullopt;
    return camera;
}

bool CCameraText::ParseAuthority(std::string_view authority, SCamera& camera, std::string& error) {
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const auto colon = userInfo.find(':');
        const std::string_view user = userInfo.substr(0, colon);
        if (user.empty()) {
            error = "camera text has credentials without a user name";
            return false;
        }
        if (!Unescape(user, camera.user)) {
            error = "the user name has a malformed %-escape (write %XX with two hex digits)";
            return false;
        }
        if (colon != std::string_view::npos && !Unescape(userInfo.substr(colon + 1), camera.password)) {
            error = "the password has a malformed %-escape (write %XX with two hex digits)";
            return false;
        }
        authority.remove_prefix(at + 1);
    }
    const auto colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) {
        error = "camera text has no host";
        return false;
    }
    const auto bad = host.find_first_of(kBadAddressCharacters);
    if (bad != std::string_view::npos) {
        error = "host " + Quoted(host) + " contains '" + std::string(1, host[bad]) + "'";
        return false;
    }
    camera.address = std::string(host);
    if (colon != std::string_view::npos) {
        uint32_t port = 0;
        if (!ParseNumber(authority.substr(colon + 1), 1, 65535, port)) {
            error = "port " + Quoted(authority.substr(colon + 1)) + " is not a number from 1 to 65535";
            return false;
        }
        camera.port = static_cast<uint16_t>(port);
    }
    return true;
}

bool CCameraText::ParseOptions(std::string_view options, SCamera& camera, std::string& error) {
    std::map<std::string, bool> seen;
    while (!options.empty()) {
        const auto amp = options.find('&');
        const std::string_view option = options.substr(0, amp);
        options = amp == std::string_view::npos ? std::string_view() : options.substr(amp + 1);
        if (option.empty()) continue;
        const auto equals = option.find('=');
        const std::string_view name = option.substr(0, equals);
        if (equals == std::string_view::npos || equals + 1 == option.size()) {
            error = "option " + Quoted(name) + " has no value (write " + std::string(name) + "=...)";
            return false;
        }
        if (seen[std::string(name)]) {
            error = "option " + Quoted(name) + " is given twice";
            return false;
        }
        seen[std::string(name)] = true;
        if (!ParseOption(name, option.substr(equals + 1), camera, error)) return false;
    }
    return true;
}

bool CCameraText::ParseOption(std::string_view name, std::string_view value, SCamera& camera, std::string& error) {
    uint32_t number = 0;
    if (name == "model") {
        camera.model = std::string(value);
    } else if (name == "inputs") {
        if (!ParseNumber(value, 1, 64, number)) {
            error = "inputs " + Quoted(value) + " is not a number from 1 to 64";
            return false;
        }
        camera.inputs = number;
    } else if (name == "stream") {
        camera.streamType = StreamTypeOf(value);
        if (camera.streamType == 0) {
            error = "stream " + Quoted(value) + " is not mjpeg, mpeg4 or h264";
            return false;
        }
    } else if (name == "di" || name == "do") {
        if (!ParseNumber(value, 0, 16, number)) {
            error = std::string(name) + " " + Quoted(value) + " is not a number from 0 to 16";
            return false;
        }
        (name == "di" ? camera.digitalInputs : camera.digitalOutputs) = number;
    } else if (name.size() > 1 && name[0] == 'p' && name.find_first_not_of("0123456789", 1) == std::string_view::npos) {
        if (!ParseNumber(name.substr(1), 1, 99, number)) {
            error = "custom parameter " + Quoted(name) + " is not p1 to p99";
            return false;
        }
        camera.custom[number] = std::string(value);
    } else {
        error = "unknown option " + Quoted(name) + " (known: model, inputs, stream, di, do, p1..p99)";
        return false;
    }
    return true;
}

std::string CCameraText::Masked(const SCamera& camera) {
    std::string text(kScheme);
    if (!camera.user.empty()) text += camera.user + (camera.password.empty() ? "@" : ":****@");
    text += camera.address + ":" + std::to_string(camera.port);
    std::string options;
    const auto add = [&options](const std::string& option) { options += (options.empty() ? "?" : "&") + option; };
    if (!camera.model.empty()) add("model=" + camera.model);
    if (camera.inputs != 0) add("inputs=" + std::to_string(camera.inputs));
    if (camera.streamType != 0) add(std::string("stream=") + StreamName(camera.streamType));
    if (camera.digitalInputs != 0) add("di=" + std::to_string(camera.digitalInputs));
    if (camera.digitalOutputs != 0) add("do=" + std::to_string(camera.digitalOutputs));
    for (const auto& [index, value] : camera.custom) add("p" + std::to_string(index) + "=" + value);
    return text + options;
}

}  // namespace wfhost
