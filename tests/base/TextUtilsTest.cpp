#include "base/TextUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace talvex::HUtils;

TEST(TextUtilsTest, TrimsOnlySpacesAndTabsAtBothEnds) {
    struct SCase {
        const char* text;
        const char* trimmed;
    };
    const SCase cases[] = {
        {"  a b\t", "a b"}, {"\t \t", ""}, {"", ""}, {"x", "x"}, {"\r\nx\n", "\r\nx\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(TextUtilsTest, LowersEveryCharacter) { EXPECT_EQ(ToLower("CameraType=H264<BR>"), "cameratype=h264<br>"); }

TEST(TextUtilsTest, ConvertsOnlyWholeDecimalNumbersInRange) {
    struct SCase {
        const char* text;
        bool accepted;
        int value;
    };
    const SCase cases[] = {
        {"-12", true, -12},
        {"+7", true, 7},
        {"0042", true, 42},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"+", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"", false, 0},
        {" 12", false, 0},
        {"1-2", false, 0},
        {"2147483648", false, 0},  // does not fit: refused, not wrapped
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int value = 1234;
        EXPECT_EQ(StringToInt(c.text, value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(TextUtilsTest, RemovesEveryListedCharacter) {
    EXPECT_EQ(RemoveChars("\"a b\"\r\n", "\"\r\n"), "a b");
    EXPECT_EQ(RemoveChars("unchanged", ""), "unchanged");
    EXPECT_EQ(RemoveChars("aaa", "a"), "");
}

TEST(TextUtilsTest, SplitsKeepingInnerEmptyPiecesButNoTrailingOne) {
    struct SCase {
        const char* text;
        std::vector<std::string> pieces;
    };
    const SCase cases[] = {
        {"a,,b,", {"a", "", "b"}},
        {"", {}},
        {",", {""}},
        {",a", {"", "a"}},
        {"a,,", {"a", ""}},
        {"one", {"one"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, ','), c.pieces) << '"' << c.text << '"';
}

TEST(TextUtilsTest, TurnsHexPairsIntoBytes) {
    struct SCase {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const SCase cases[] = {
        {"0a1", {0x0A, 0x01}},  // a lone last digit keeps its own value
        {"DEadBeEF", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"zz7g", {0x00, 0x70}},  // non-digits count as 0
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes{0x55};
        HexToBytes(c.text, bytes);
        EXPECT_EQ(bytes, c.bytes) << '"' << c.text << '"';
    }
}

}  // namespace

TEST(TextUtilsTest, MasksTheUserInformationOfEveryUrl) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"rtsp://admin:secret@10.0.0.5:554/live1", "rtsp://***@10.0.0.5:554/live1"},
        {"of rtsp://admin:secret@cam/a and http://u:p@h?x=1: refused", "of rtsp://***@cam/a and http://***@h?x=1: refused"},
        {"rtsp://admin:p@ss@cam/", "rtsp://***@cam/"},
        {"rtsp://user@cam", "rtsp://***@cam"},
        {"\"rtsp://a:b@cam\"", "\"rtsp://***@cam\""},
        {"rtsp://cam/path@x", "rtsp://cam/path@x"},
        {"rtsp://10.0.0.5:554/live1", "rtsp://10.0.0.5:554/live1"},
        {"mail me@host, no URL", "mail me@host, no URL"},
        {"rtsp://", "rtsp://"},
        {"://@", "://***@"},
    };
    for (const auto& c : cases) EXPECT_EQ(talvex::HUtils::MaskUrlCredentials(c.text), c.masked) << c.text;
}
