// The camera a command works on, written as one URL-like text:
//
//   http://user:password@host:port?model=M&inputs=N&stream=h264&di=2&do=2&p5=16
//
// Options after '?': model (model name), inputs (video inputs, 1..64),
// stream (mjpeg, mpeg4 or h264), di / do (digital inputs and outputs,
// 0..16) and pN (custom parameter N, 1..99). The user name and the password
// may carry %-escapes (%40 for '@', %3A for ':').
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wfhost {

struct SCamera {
    std::string address;
    uint16_t port = 80;
    std::string user;
    std::string password;
    std::string model;       // empty: taken from the camera's own description
    uint32_t inputs = 0;     // video inputs; 0: not given (the camera tells, else 1)
    int32_t streamType = 0;  // 0: not given (the command chooses)
    uint32_t digitalInputs = 0;
    uint32_t digitalOutputs = 0;
    std::map<unsigned int, std::string> custom;  // index from 1
};

class CCameraText {
public:
    // The camera, or nothing with one line in error that never holds the password.
    static std::optional<SCamera> Parse(std::string_view text, std::string& error);
    // The camera written back with its password as "****".
    static std::string Masked(const SCamera& camera);
    // "mjpeg", "mpeg4", "h264"; 0 when the name is none of them.
    static int32_t StreamTypeOf(std::string_view name);
    static const char* StreamName(int32_t streamType);

private:
    static bool ParseAuthority(std::string_view authority, SCamera& camera, std::string& error);
    static bool ParseOptions(std::string_view options, SCamera& camera, std::string& error);
    static bool ParseOption(std::string_view name, std::string_view value, SCamera& camera, std::string& error);
};

}  // namespace wfhost
