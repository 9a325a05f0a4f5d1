/*
 * Saves documents to disk and parses them back by path, then checks the error texts for an empty,
 * a missing and a badly indented file. Each test runs with the resource manager initialised and
 * its own temporary directory set as the write directory, and terminates the manager afterwards.
 * Files are written straight into that directory and read through resource paths such as
 * '/empty.zrml'.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZRMLTestSupport.h"
#include "framework/markup/ZRMLException.h"
#include "framework/resources/ResourceManager.h"
#include "support/TemporaryDirectory.h"

using namespace zrmltest;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// A temporary directory that is both read from and written to.
class DocumentFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_markup");
        // A fatal failure here keeps the test body from running without a write directory.
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    }
    void TearDown() override { g_resources.terminate(); }

    TemporaryDirectory dir{"zrc-markup"};
};

TEST_F(DocumentFiles, SavedSettingsReadBack)
{
    const ZRMLDocumentPtr doc = settingsDocument();
    // The key holds a colon and the value has outer blanks, so the saved text must quote both to
    // read back unchanged.
    doc->setChildValue("127.0.0.1:7171", " padded ");

    ASSERT_TRUE(doc->save("/settings.zrml"));
    EXPECT_EQ(doc->source(), "/settings.zrml");
    EXPECT_EQ(dir.read("settings.zrml"), "volume: 5\nkeys:\n  - a\n  - b\n\"127.0.0.1:7171\": \" padded \"\n");

    const ZRMLDocumentPtr read = ZRMLDocument::parse("/settings.zrml", {});
    EXPECT_EQ(read->source(), "/settings.zrml");
    EXPECT_EQ(read->findChild("keys")->source(), "/settings.zrml:2");
    EXPECT_EQ(describe(read), "volume!=5\nkeys!\n  -=a\n  -=b\n127.0.0.1:7171!=\" padded \"");
    EXPECT_EQ(read->valueAt("127.0.0.1:7171"), " padded ");
}

TEST_F(DocumentFiles, EmptyFileCannotBeRead)
{
    dir.write("empty.zrml", "");
    try {
        ZRMLDocument::parse("/empty.zrml", {});
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        EXPECT_STREQ(e.what(), "ZRML error in '/empty.zrml': cannot read from input stream");
    }
}

TEST_F(DocumentFiles, MissingFileThrowsTheResourceError)
{
    try {
        ZRMLDocument::parse("/missing.zrml", {});
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        FAIL() << "a missing file is not a document error: " << e.what();
    } catch (const stdext::exception& e) {
        EXPECT_THAT(e.what(), StartsWith("unable to open file '/missing.zrml': "));
    }
}

TEST_F(DocumentFiles, ParseErrorNamesTheResolvedFile)
{
    dir.write("ui/bad.zrui", "a:\n   b: 1\n");
    try {
        ZRMLDocument::parse("/ui//bad.zrui", {});
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        EXPECT_STREQ(e.what(), "ZRML error in '/ui/bad.zrui' at line 2: must indent every 2 spaces");
    }
}

TEST_F(DocumentFiles, FailedWriteReportsFalse)
{
    const ZRMLDocumentPtr doc = ZRMLDocument::create();
    doc->setChildValue("a", "1");
    EXPECT_FALSE(doc->save("/no/such/dir/x.zrml"));
}

}
