// Passwords stay out of every line the host prints or writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <chrono>

#include "CDriverLog.h"
#include "CSecretMask.h"

namespace {

using wfhost::CDriverLog;
using wfhost::CSecretMask;

TEST(CSecretMaskTest, MasksThePasswordAsTypedAndAsEscaped) {
    CSecretMask mask;
    mask.Add("p@ss");
    mask.Add("");  // no password: nothing to mask
    EXPECT_EQ(mask.Apply("GET http://admin:p@ss@cam and p%40ss twice p@ssp@ss"),
              "GET http://admin:****@cam and **** twice ********");
    EXPECT_EQ(mask.Apply("nothing secret"), "nothing secret");
}

class CDebugLine final : public CDebugInfoIf {
public:
    CDebugLine(uint8_t level, const char* text) : m_level(level), m_text(text) {}
    uint8_t GetLevel() const override { return m_level; }
    const char* GetText() const override { return m_text; }

private:
    uint8_t m_level;
    const char* m_text;
};

TEST(CSecretMaskTest, TheDriverLogFileAndLastLinesHoldNoPassword) {
    CSecretMask mask;
    mask.Add("Secret9");
    CDriverLog log(mask);
    const std::string path = ::testing::TempDir() + "wf-host-log-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt";
    ASSERT_TRUE(log.OpenFile(path));
    CDebugLine device(3, "talvex::X: Camera 10.0.0.1 is online (user admin, password Secret9)");
    CDebugLine channel(2, "talvex::Y: Video-server 10.0.0.1 (channel 2) lost Secret9");
    CDebugLine empty(1, nullptr);
    log.OnDebugMessage(&device);
    log.OnDebugMessage(&channel);
    log.OnDebugMessage(&empty);
    log.Write(1, "wrenfield-host: wrong password Secret9");

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path.c_str());
    EXPECT_EQ(text.str().find("Secret9"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("[3] talvex::X: Camera 10.0.0.1 is online (user admin, password ****)"), std::string::npos);
    EXPECT_EQ(log.LastLine(2), "talvex::Y: Video-server 10.0.0.1 (channel 2) lost ****");
    EXPECT_EQ(log.LastLine(0), "wrenfield-host: wrong password ****") << "an input no line names shows the device's";
}

TEST(CSecretMaskTest, ALineNamesAnInputOnlyThroughItsChannelMark) {
    const struct {
        const char* text;
        int input;
    } kRows[] = {{"Video-server 1.2.3.4 (channel 3) is online", 3},
                 {"Camera 1.2.3.4 is online", -1},
                 {"Video-server 1.2.3.4 (channel x) is online", -1},
                 {"Video-server 1.2.3.4 (channel 3", -1},
                 {"(channel 12)", 12}};
    for (const auto& row : kRows) EXPECT_EQ(CDriverLog::InputOfLine(row.text), row.input) << row.text;
}

}  // namespace
