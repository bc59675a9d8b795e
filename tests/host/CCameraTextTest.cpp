// The camera text: every malformed part gives its own one line, never with
// the password in it; a good text fills every field and writes back masked.
#include <gtest/gtest.h>

#include "CCameraText.h"
#include "CHostParams.h"

namespace {

using wfhost::CCameraText;

TEST(CCameraTextTest, EveryMalformedPartGivesItsOwnLine) {
    const struct {
        const char* text;
        const char* error;
    } kRows[] = {
        {"", "camera text is empty (expected http://user:password@host:port)"},
        {"rtsp://a:Pw@cam", "camera text must start with http:// (expected http://user:password@host:port)"},
        {"http://a:Pw@", "camera text has no host"},
        {"http://a:Pw@:80", "camera text has no host"},
        {"http://:Pw@cam", "camera text has credentials without a user name"},
        {"http://a%4:Pw@cam", "the user name has a malformed %-escape (write %XX with two hex digits)"},
        {"http://a:P%zw@cam", "the password has a malformed %-escape (write %XX with two hex digits)"},
        {"http://a:Pw@cam:0", "port \"0\" is not a number from 1 to 65535"},
        {"http://a:Pw@cam:65536", "port \"65536\" is not a number from 1 to 65535"},
        {"http://a:Pw@cam:8o", "port \"8o\" is not a number from 1 to 65535"},
        {"http://a:Pw@cam:", "port \"\" is not a number from 1 to 65535"},
        {"http://a:Pw@ca*m", "host \"ca*m\" contains '*'"},
        {"http://a:Pw@cam/live", "camera text has a path \"/live\"; options go after '?'"},
        {"http://a:Pw@cam?model", "option \"model\" has no value (write model=...)"},
        {"http://a:Pw@cam?model=", "option \"model\" has no value (write model=...)"},
        {"http://a:Pw@cam?model=A&model=B", "option \"model\" is given twice"},
        {"http://a:Pw@cam?inputs=0", "inputs \"0\" is not a number from 1 to 64"},
        {"http://a:Pw@cam?inputs=65", "inputs \"65\" is not a number from 1 to 64"},
        {"http://a:Pw@cam?stream=vp8", "stream \"vp8\" is not mjpeg, mpeg4 or h264"},
        {"http://a:Pw@cam?di=17", "di \"17\" is not a number from 0 to 16"},
        {"http://a:Pw@cam?do=-1", "do \"-1\" is not a number from 0 to 16"},
        {"http://a:Pw@cam?p0=x", "custom parameter \"p0\" is not p1 to p99"},
        {"http://a:Pw@cam?p100=x", "custom parameter \"p100\" is not p1 to p99"},
        {"http://a:Pw@cam?fps=25", "unknown option \"fps\" (known: model, inputs, stream, di, do, p1..p99)"},
    };
    for (const auto& row : kRows) {
        std::string error;
        EXPECT_FALSE(CCameraText::Parse(row.text, error).has_value()) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
        EXPECT_EQ(error.find("Pw"), std::string::npos) << row.text;
        EXPECT_EQ(error.find('\n'), std::string::npos) << row.text;
    }
}

TEST(CCameraTextTest, AGoodTextFillsEveryFieldAndWritesBackMasked) {
    std::string error;
    const auto camera = CCameraText::Parse(
        "http://ad%40min:p%3Aa/ss@10.0.0.7:8080/?model=HLC_15AG&inputs=4&stream=h264&di=2&do=1&p5=16&p2=1", error);
    ASSERT_TRUE(camera.has_value()) << error;
    EXPECT_EQ(camera->user, "ad@min");
    EXPECT_EQ(camera->password, "p:a/ss");
    EXPECT_EQ(camera->address, "10.0.0.7");
    EXPECT_EQ(camera->port, 8080);
    EXPECT_EQ(camera->model, "HLC_15AG");
    EXPECT_EQ(camera->inputs, 4u);
    EXPECT_EQ(camera->streamType, 3);
    EXPECT_EQ(camera->digitalInputs, 2u);
    EXPECT_EQ(camera->digitalOutputs, 1u);
    EXPECT_EQ(camera->custom, (std::map<unsigned int, std::string>{{2, "1"}, {5, "16"}}));
    EXPECT_EQ(CCameraText::Masked(*camera),
              "http://ad@min:****@10.0.0.7:8080?model=HLC_15AG&inputs=4&stream=h264&di=2&do=1&p2=1&p5=16");

    const auto bare = CCameraText::Parse("http://cam", error);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->port, 80);
    EXPECT_EQ(bare->user, "");
    EXPECT_EQ(CCameraText::Masked(*bare), "http://cam:80");
}

// The driver stops reading custom parameters at the first missing index.
TEST(CCameraTextTest, CustomParameterGapsReadAsAbsentUpToTheHighestIndex) {
    wfhost::SCamera camera;
    camera.custom = {{2, "1"}, {5, "16"}};
    wfhost::CHostParams params(camera);
    EXPECT_STREQ(params.GetCustomParam(1), "(none)");
    EXPECT_STREQ(params.GetCustomParam(2), "1");
    EXPECT_STREQ(params.GetCustomParam(4), "(none)");
    EXPECT_STREQ(params.GetCustomParam(5), "16");
    EXPECT_EQ(params.GetCustomParam(6), nullptr);
    EXPECT_EQ(params.GetDeviceParams()->GetChannelCount(), 1u) << "inputs not given count as one";
}

}  // namespace
