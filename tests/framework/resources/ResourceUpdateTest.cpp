/*
 * Checks how downloaded data turns into files: mapping archive entry names, LZMA decoding, writing
 * single downloads, unpacking archives, writing a new executable, and computing checksums. Most
 * inputs are built in memory with libarchive and liblzma; the fixture tests put theirs in a map,
 * which the ResourceManager reads through a lookup callback installed in SetUp. Results are
 * compared with real directories on disk: a work directory, a separate write directory and an
 * outside one that must stay untouched by extraction. Failures are also recognised by their text
 * in the history of the process-wide logger, so changing a message breaks tests here.
 */
#include "framework/resources/ResourceManager.h"

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <physfs.h>
#include <zlib.h>

#include "framework/core/Logger.h"
#include "framework/resources/ExecutableLauncher.h"
#include "support/StoredZip.h"
#include "support/TemporaryDirectory.h"

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// The text must equal a whole history line, not a part of it. The history belongs to the
// process-wide logger, so a line an earlier test left there counts as well.
bool logged(std::string_view text)
{
    for (const auto& line : g_logger.getHistory())
        if (line.text == text)
            return true;
    return false;
}

// --- fixtures written with the libraries' own encoders ------------------------

struct ZipEntry
{
    // The defaults make `{"a.txt", "data"}` a regular file. `linkTarget` matters for AE_IFLNK
    // entries, and `data` is written for AE_IFREG entries alone.
    ZipEntry(std::string name, std::string data, mode_t type = AE_IFREG, std::string linkTarget = {})
        : name(std::move(name)), data(std::move(data)), type(type), linkTarget(std::move(linkTarget))
    {
    }

    std::string name;
    std::string data;
    mode_t type;
    std::string linkTarget;
};

// A zip archive with deflated entries, directories and symbolic links.
std::string makeZip(const std::vector<ZipEntry>& entries)
{
    // libarchive writes into this memory in place and cannot grow it, so the finished archive has
    // to fit in 1 MiB. Long runs of one character deflate to very little, which is why 100000-byte
    // entries are no problem.
    std::string buffer(1 << 20, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const ZipEntry& zipEntry : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, zipEntry.name.c_str());
        archive_entry_set_filetype(entry, zipEntry.type);
        archive_entry_set_perm(entry, 0644);
        if (zipEntry.type == AE_IFLNK)
            archive_entry_set_symlink(entry, zipEntry.linkTarget.c_str());
        // Directories and links declare size 0 because no data call follows their header.
        archive_entry_set_size(entry, zipEntry.type == AE_IFREG ? static_cast<la_int64_t>(zipEntry.data.size()) : 0);
        archive_write_header(writer, entry);
        if (zipEntry.type == AE_IFREG)
            archive_write_data(writer, zipEntry.data.data(), zipEntry.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so `used` has its final value from here on and
    // the buffer can be cut to it.
    archive_write_close(writer);
    archive_write_free(writer);
    buffer.resize(used);
    return buffer;
}

// Runs an encoder over `size` bytes that `fill` produces chunk by chunk.
std::string encode(lzma_stream& stream, size_t size, char fill)
{
    std::string out;
    const std::string chunk(1 << 16, fill);
    uint8_t buffer[1 << 16];
    size_t remaining = size;
    lzma_ret code = LZMA_OK;
    while (code != LZMA_STREAM_END) {
        // New input is handed over when the encoder has consumed the previous chunk. A size of
        // 65537 goes in as 65536 bytes and then 1 byte, both read from the same chunk.
        if (stream.avail_in == 0 && remaining > 0) {
            const size_t take = std::min(remaining, chunk.size());
            stream.next_in = reinterpret_cast<const uint8_t*>(chunk.data());
            stream.avail_in = take;
            remaining -= take;
        }
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        // Finishing starts with the call that carries the last chunk, or with the first call when
        // `size` is 0. liblzma wants LZMA_FINISH repeated until the stream ends, and that holds
        // because `remaining` never rises again.
        code = lzma_code(&stream, remaining == 0 ? LZMA_FINISH : LZMA_RUN);
        if (code != LZMA_OK && code != LZMA_STREAM_END)
            throw std::runtime_error("lzma encoder failed");
        // Just the filled part of the buffer is kept: its size less the room the encoder left
        // over.
        out.append(reinterpret_cast<const char*>(buffer), sizeof(buffer) - stream.avail_out);
    }
    lzma_end(&stream);
    return out;
}

// Encodes in one call. lzma_stream_buffer_bound gives the worst-case size for the input, so the
// encoder cannot run out of room, and the result is then cut to the bytes used.
std::string xz(std::string_view data)
{
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    size_t used = 0;
    lzma_easy_buffer_encode(0, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                            reinterpret_cast<uint8_t*>(out.data()), &used, out.size());
    out.resize(used);
    return out;
}

// Builds a stream that unpacks to `size` zero bytes without holding them in memory: the input
// passes through `encode` in 64 KiB chunks, and zeros compress to a tiny fraction. This makes
// inputs of hundreds of megabytes practical for the limit test.
std::string xzOfZeros(size_t size)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(&stream, 0, LZMA_CHECK_NONE) != LZMA_OK)
        throw std::runtime_error("lzma encoder failed");
    return encode(stream, size, '\0');
}

// The older .lzma form, with its 13-byte header.
std::string lzmaAlone(std::string_view data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        throw std::runtime_error("lzma encoder failed");
    // The 1024 spare bytes leave room for the header and for short inputs that grow when encoded.
    std::string out(data.size() + 1024, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    // All input is supplied up front, so every call asks to finish. LZMA_OK means there is more to
    // do; the end of the stream or an error leaves the loop.
    while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
    }
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

// --- fixture: a work directory, a separate write directory, downloads --------

class ResourceUpdateTest : public ::testing::Test
{
protected:
    // The order matters: `init.lua` has to exist before the work directory is looked up by that
    // name, and it then shows up in every listing of the work directory. The write directory is a
    // different one, so a test can tell which of the two a file went to.
    void SetUp() override
    {
        resources.init("test_resources_update");
        workDir.write("init.lua", "");
        ASSERT_TRUE(resources.findWorkDirectoryAmong({workDir.slashed()}, "init.lua"));
        ASSERT_TRUE(resources.setWriteDir(writeDir.slashed()));
        // The callback reads `downloads` when it is called, so tests may fill the map after SetUp.
        // nullopt means the name is unknown, while an empty string is a download that exists but
        // has no bytes; the extraction failures tell these apart.
        resources.setDownloadLookup([this](std::string_view name) -> std::optional<std::string> {
            const auto it = downloads.find(std::string(name));
            if (it == downloads.end())
                return std::nullopt;
            return it->second;
        });
    }
    void TearDown() override { resources.terminate(); }

    // Directory and file names below a real directory, sorted, with "/" for directories.
    static std::vector<std::string> tree(const TemporaryDirectory& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            // The link check comes first because is_directory() follows links, and a link to a
            // directory would otherwise be listed as a directory. The "@" makes a link visible in
            // a comparison.
            std::string name = entry.path().lexically_relative(dir.path()).generic_string();
            if (entry.is_symlink())
                name += "@";
            else if (entry.is_directory())
                name += "/";
            names.push_back(name);
        }
        // Directory iteration has no defined order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Target for links and the marker script. Extraction tests expect it to stay empty.
    TemporaryDirectory outside{"zrc-update-outside"};
    TemporaryDirectory workDir{"zrc-update-work"};
    TemporaryDirectory writeDir{"zrc-update-write"};
    // Keys carry no "/downloads/" prefix and no leading slash: a request for
    // "/downloads/packed.xz" finds "packed.xz".
    std::map<std::string, std::string> downloads;
    // Declared last and therefore destroyed first, while the directories and the map its callback
    // uses still exist.
    ResourceManager resources;
};

// --- archive entry mapping -----------------------------------------------------

struct EntryMapping
{
    std::string entry;
    // Empty means no filter; slashes of either kind around the name make no difference to the
    // match.
    std::string rootFilter;
    bool stripRoot;
    std::string expected; // empty: skipped
};

class ArchiveEntryMapping : public testing::TestWithParam<EntryMapping>
{
};

TEST_P(ArchiveEntryMapping, MapsBelowTheDestinationOrSkips)
{
    const EntryMapping& c = GetParam();
    EXPECT_EQ(ResourceArchives::mapArchiveEntryPath(c.entry, c.rootFilter, c.stripRoot), c.expected)
        << c.entry << " filter '" << c.rootFilter << "' strip " << c.stripRoot;
}

// With a filter, the result starts at the match, or just after it when stripping: "data" turns
// "game/data/x.png" into "data/x.png" or "x.png". In "game/mydata/data/z.png" the first "data"
// sits inside a component, so the second one counts. Stripping "client.exe" from "pkg/client.exe"
// leaves nothing, which means skipped. A lone "readme.txt" has no leading component to drop and
// stays whole.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveEntryMapping, testing::Values(
    // A filter matches only at the start of a name component.
    EntryMapping{"game/data/x.png", "data", true, "x.png"},
    EntryMapping{"game/data/x.png", "data", false, "data/x.png"},
    EntryMapping{"game/mydata/y.png", "data", true, ""},
    EntryMapping{"game/mydata/data/z.png", "data", true, "z.png"},
    EntryMapping{"data/x", "data", true, "x"},
    EntryMapping{"game/data/x.png", "/data", true, "x.png"},
    EntryMapping{"game\\data\\x.png", "\\data\\", true, "x.png"},
    EntryMapping{"other/x.png", "data", true, ""},
    // A filter with an extension names a file: no "/" is appended.
    EntryMapping{"pkg/client.exe", "client.exe", false, "client.exe"},
    EntryMapping{"pkg/client.exe", "client.exe", true, ""},
    // Without a filter, stripping drops the first component only.
    EntryMapping{"top/x.lua", "", true, "x.lua"},
    EntryMapping{"top/sub/x.lua", "", true, "sub/x.lua"},
    EntryMapping{"readme.txt", "", true, "readme.txt"},
    EntryMapping{"./a/b.txt", "", false, "a/b.txt"},
    EntryMapping{"././a/./b.txt", "", false, "a/b.txt"},
    EntryMapping{"a\\b\\c.txt", "", false, "a/b/c.txt"},
    // Names that would leave the destination.
    EntryMapping{"../evil", "", false, ""},
    EntryMapping{"..", "", false, ""},
    EntryMapping{"a/../../evil", "", false, ""},
    EntryMapping{"..\\evil", "", false, ""},
    EntryMapping{"top/../../evil", "", true, ""},
    EntryMapping{"x/data/../../../evil", "data", true, ""},
    EntryMapping{"/abs", "", false, ""},
    EntryMapping{"//abs/x", "", false, ""},
    EntryMapping{"C:/evil", "", false, ""},
    EntryMapping{"c:evil", "", false, ""},
    EntryMapping{"a/..", "", false, ""},
    EntryMapping{"x/.", "", false, ""},
    EntryMapping{"top/", "", true, ""}));

// --- LZMA ------------------------------------------------------------------------

TEST(DecompressLzma, DecodesXzAndLzmaStreams)
{
    // The embedded NUL, kept by the `s` suffix, would expose any step that treats the data as a C
    // string.
    const std::string text = "line of text\n"s + std::string(5000, 'z') + "\0tail"s;
    for (const std::string& stream : {xz(text), lzmaAlone(text), xz("")}) {
        // The old content must be replaced, not appended to. An xz stream of nothing is valid too:
        // it succeeds and leaves an empty output.
        std::string output = "stale";
        ASSERT_TRUE(ResourceArchives::decompressLzma(stream, output));
        EXPECT_EQ(output, stream == xz("") ? "" : text);
    }
}

struct BadLzma
{
    // Becomes the suffix of the test name, so it has to be unique within the suite and made of
    // letters, digits or underscores.
    std::string name;
    std::string input;
};

class DecompressLzmaFailure : public testing::TestWithParam<BadLzma>
{
};

TEST_P(DecompressLzmaFailure, FailsWithAnErrorLineAndNoOutput)
{
    // Starts non-empty to prove that a failure clears what the caller passed in.
    std::string output = "stale";
    EXPECT_FALSE(ResourceArchives::decompressLzma(GetParam().input, output));
    EXPECT_EQ(output, "");
    // Looks at the last line, so the error has to be the final thing logged by the call.
    const auto history = g_logger.getHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().level, Fw::LogError);
    EXPECT_THAT(history.back().text, ::testing::StartsWith("LZMA decompression failed: "));
}

// XOR with a non-zero value always changes the middle byte while the length stays the same. The
// stream must not be empty. The case name is fixed, so a suite can hold one such case.
BadLzma corrupted(std::string stream)
{
    stream[stream.size() / 2] ^= 0x55;
    return {"Corrupted", stream};
}

// A .lzma header asking for a 4 GiB dictionary must not make the decoder try
// to allocate it.
std::string hugeDictionaryHeader()
{
    std::string header = lzmaAlone("some data");
    // Byte 0 of the header holds the coding properties and bytes 1 to 4 the dictionary size,
    // lowest byte first; four 0xFF bytes make it 4294967295.
    header[1] = header[2] = header[3] = header[4] = '\xFF';
    return header;
}

// The cases break a stream at different depths: no valid start, a cut inside the data, a changed
// byte, and an xz stream whose data is whole but whose 12-byte footer is gone. The last shows that
// decoding all the data is not enough; the stream also has to end properly.
INSTANTIATE_TEST_SUITE_P(Cases, DecompressLzmaFailure, testing::Values(
    BadLzma{"Empty", ""},
    BadLzma{"Garbage", "this is not an lzma stream at all"},
    BadLzma{"TruncatedXz", xz(std::string(100000, 'q') + "end").substr(0, 40)},
    BadLzma{"XzWithoutItsFooter", [] { std::string s = xz("abc"); s.resize(s.size() - 12); return s; }()},
    BadLzma{"TruncatedLzma", lzmaAlone(std::string(100000, 'q')).substr(0, 20)},
    BadLzma{"HeaderOnly", lzmaAlone("x").substr(0, 13)},
    corrupted(xz(std::string(20000, 'k'))),
    BadLzma{"HugeDictionary", hugeDictionaryHeader()}),
    [](const testing::TestParamInfo<BadLzma>& info) { return info.param.name; });

// The limit is inclusive. Both streams are small themselves, so it is the decoded size that
// decides.
TEST(DecompressLzma, OutputUpToTheLimitIsAcceptedAndOneByteMoreIsRefused)
{
    std::string output;
    ASSERT_TRUE(ResourceArchives::decompressLzma(xzOfZeros(ResourceArchives::LzmaOutputLimit), output));
    EXPECT_EQ(output.size(), ResourceArchives::LzmaOutputLimit);
    output = {};

    EXPECT_FALSE(ResourceArchives::decompressLzma(xzOfZeros(ResourceArchives::LzmaOutputLimit + 1), output));
    EXPECT_TRUE(output.empty());
    // 268435456 bytes is 256 * 1024 * 1024, so this line must change together with
    // LzmaOutputLimit.
    EXPECT_TRUE(logged("LZMA decompression output exceeded limit (268435456 bytes)"));
}

// --- writing downloads -------------------------------------------------------------

TEST_F(ResourceUpdateTest, WriteDownloadedFileWritesPlainOrDecompressedBytesBelowTheWriteDir)
{
    // NUL and 0xFF check that bytes are written unchanged, with no text handling on the way.
    const std::string binary = "bin\0ary\xFF"s;
    downloads = {{"plain.bin", binary}, {"packed.xz", xz(binary + binary)}, {"sub/old.lzma", lzmaAlone("old")}};

    EXPECT_TRUE(resources.writeDownloadedFile("plain.bin", "out/plain.bin", false));
    // The last argument asks for decompression. The download may be named with its "/downloads/"
    // prefix, the destination may use backslashes, and the missing directories "out" and
    // "out/deep" are created.
    EXPECT_TRUE(resources.writeDownloadedFile("/downloads/packed.xz", "\\out\\deep\\unpacked.bin", true));
    EXPECT_TRUE(resources.writeDownloadedFile("downloads\\sub\\old.lzma", "/old.txt", true));

    EXPECT_EQ(writeDir.read("out/plain.bin"), binary);
    EXPECT_EQ(writeDir.read("out/deep/unpacked.bin"), binary + binary);
    EXPECT_EQ(writeDir.read("old.txt"), "old");
    // The work directory still holds nothing but SetUp's marker file.
    EXPECT_TRUE(tree(workDir) == std::vector<std::string>{"init.lua"});
}

TEST_F(ResourceUpdateTest, WriteDownloadedFileFailuresWriteNothing)
{
    // Each call fails at another step: the lookup, the decoding, and the write. "ok.txt" itself is
    // fine, so its failure comes from the destination alone.
    downloads = {{"bad.xz", "not compressed"}, {"ok.txt", "ok"}};

    EXPECT_FALSE(resources.writeDownloadedFile("missing.bin", "missing.bin", false));
    EXPECT_TRUE(logged("Cannot find downloaded file 'missing.bin'"));
    EXPECT_FALSE(resources.writeDownloadedFile("bad.xz", "bad.bin", true));
    EXPECT_TRUE(logged("LZMA decompression failed: 7"));
    // The write directory's own walls hold even for a destination that climbs.
    EXPECT_FALSE(resources.writeDownloadedFile("ok.txt", "../escaped.txt", false));
    // A failed call must not leave an empty file or a new directory behind either.
    EXPECT_TRUE(tree(writeDir).empty());
    EXPECT_TRUE(tree(outside).empty());
    EXPECT_FALSE(std::filesystem::exists(writeDir.path().parent_path() / "escaped.txt"));
}

// The write directory must be the same before and after the call, or later writes would land in
// the work directory. The work directory also has to stay first in the search order.
TEST_F(ResourceUpdateTest, WriteDownloadedFileToWorkDirWritesThereAndRestoresTheWriteDir)
{
    downloads = {{"a.txt", "A"}};
    ASSERT_TRUE(resources.writeDownloadedFileToWorkDir("a.txt", "mods/a.txt", false));
    EXPECT_EQ(workDir.read("mods/a.txt"), "A");
    EXPECT_EQ(resources.getWriteDir(), writeDir.slashed());
    EXPECT_EQ(resources.getSearchPaths().front(), workDir.slashed());

    // The write directory must also be unchanged after a call that fails.
    EXPECT_FALSE(resources.writeDownloadedFileToWorkDir("none.txt", "none.txt", false));
    EXPECT_EQ(resources.getWriteDir(), writeDir.slashed());
}

// --- extracting archives ----------------------------------------------------------

TEST_F(ResourceUpdateTest, ExtractionWritesTheMappedEntriesBelowTheDestination)
{
    downloads["update.zip"] = makeZip({{"game/", "", AE_IFDIR},
                                       {"game/data/x.png", "X"},
                                       {"game/data/sub/y.png", std::string(100000, 'y')},
                                       {"game/mydata/z.png", "Z"},
                                       {"game/readme.txt", "R"}});

    // "game/data/x.png" maps to "x.png" and lands in "dest/x.png". "mydata" and "readme.txt" do
    // not match the filter, and "game/" leaves no directory. "dest/sub/" appears although the
    // archive has no entry for it, because parents are created for files.
    ASSERT_TRUE(resources.extractDownloadedArchive("update.zip", "dest", "data", true));
    EXPECT_EQ(tree(writeDir), (std::vector<std::string>{"dest/", "dest/sub/", "dest/sub/y.png", "dest/x.png"}));
    EXPECT_EQ(writeDir.read("dest/sub/y.png"), std::string(100000, 'y'));

    // Without a filter, stripping drops "game" alone, so "game/data/x.png" becomes
    // "all/data/x.png" and all three files under "game" that are checked below arrive.
    ASSERT_TRUE(resources.extractDownloadedZip("/downloads/update.zip", "\\all\\", "", true));
    EXPECT_EQ(writeDir.read("all/data/x.png"), "X");
    EXPECT_EQ(writeDir.read("all/mydata/z.png"), "Z");
    EXPECT_EQ(writeDir.read("all/readme.txt"), "R");
}

TEST_F(ResourceUpdateTest, HostileEntryNamesAndLinksNeverLeaveTheDestination)
{
    const std::string target = (outside / "owned").string();
    // Written by the stored-zip helper with the names as given. "ok.txt" is the one entry that can
    // be extracted, which is what makes the call succeed.
    downloads["stored.zip"] = makeStoredZip({{"../evil", "1"},
                                             {"/abs", "2"},
                                             {"a/../../evil2", "3"},
                                             {"C:/evil3", "4"},
                                             {"..\\evil4", "5"},
                                             {"ok.txt", "ok"}});
    // The order is the point: if "link" were created as a link, the third entry would be written
    // through it into the outside directory.
    downloads["links.zip"] = makeZip({{"link", "", AE_IFLNK, outside.path().string()},
                                      {"abslink", "", AE_IFLNK, target},
                                      {"link/owned", "through the link"}});

    ASSERT_TRUE(resources.extractDownloadedArchive("stored.zip", "dest", "", false));
    ASSERT_TRUE(resources.extractDownloadedArchive("links.zip", "dest", "", false));

    // Links are skipped, so "link" comes into being as a plain directory made for "link/owned". An
    // extracted link would be listed with "@" and fail the comparison.
    EXPECT_EQ(tree(writeDir), (std::vector<std::string>{"dest/", "dest/link/", "dest/link/owned", "dest/ok.txt"}));
    EXPECT_TRUE(tree(outside).empty());
    EXPECT_EQ(tree(workDir), std::vector<std::string>{"init.lua"});
    // Taken from "dest", "../evil" would land in the write directory, which the listing above
    // covers. Taken from the write directory itself, it would land one level higher, which is
    // checked here.
    for (const char* name : {"evil", "evil2", "evil4", "abs"})
        EXPECT_FALSE(std::filesystem::exists(writeDir.path().parent_path() / name)) << name;
}

struct ExtractionFailure
{
    std::string name;
    std::optional<std::string> download; // absent: not in the cache
    std::string expectedLine;            // empty: only the result is checked
};

// Joins the fixture's directories and download map with a parameter, so each case runs on a fresh
// ResourceManager.
class ExtractionFailures : public ResourceUpdateTest, public testing::WithParamInterface<ExtractionFailure>
{
};

TEST_P(ExtractionFailures, ReportFalseWithTheirLine)
{
    const ExtractionFailure& c = GetParam();
    // Without a value nothing is added to the map, and the lookup reports the name as unknown. An
    // empty string is added and takes the other path, "is empty".
    if (c.download)
        downloads["bad.zip"] = *c.download;

    EXPECT_FALSE(resources.extractDownloadedArchive("bad.zip", "dest", "", false));
    if (!c.expectedLine.empty()) {
        EXPECT_TRUE(logged(c.expectedLine)) << g_logger.getHistory().back().text;
    }
    // The zip variant has to reject the same input, even where the first call has already run on
    // the same destination.
    EXPECT_FALSE(resources.extractDownloadedZip("bad.zip", "dest", "", false));
}

std::string truncatedZip()
{
    std::string zip = makeZip({{"a.txt", std::string(50000, 'a')}, {"b.txt", std::string(50000, 'b')}});
    // A zip keeps its directory of entries at the end, so a cut at a third of the length loses the
    // closing record.
    return zip.substr(0, zip.size() / 3);
}

std::string zipWithBadData()
{
    std::string zip = makeStoredZip({{"a.txt", std::string(1000, 'a')}});
    // The offset skips the 30-byte local header and the 5 letters of "a.txt", then goes 500 bytes
    // into the data: 535, where the data spans 35 to 1034. The entry is stored uncompressed and
    // its length stays right, so the checksum alone gives the change away.
    zip[30 + 5 + 500] = 'X'; // inside the stored data: the checksum no longer matches
    return zip;
}

// Two cases open and read without trouble but still fail, since directories and skipped names
// yield no file: success needs at least one extracted file. Cases with an empty line check the
// result alone.
INSTANTIATE_TEST_SUITE_P(Cases, ExtractionFailures, testing::Values(
    ExtractionFailure{"Missing", std::nullopt, "Cannot find downloaded archive 'bad.zip'"},
    ExtractionFailure{"Empty", "", "Downloaded archive 'bad.zip' is empty"},
    ExtractionFailure{"NotAnArchive", "just some text, not an archive",
                      "Unable to open downloaded archive 'bad.zip': Unrecognized archive format"},
    ExtractionFailure{"OnlyDirectories", makeZip({{"a/", "", AE_IFDIR}, {"a/b/", "", AE_IFDIR}}), ""},
    ExtractionFailure{"OnlySkippedEntries", makeStoredZip({{"../x", "x"}, {"/y", "y"}}), ""},
    ExtractionFailure{"Truncated", truncatedZip(), ""},
    ExtractionFailure{"DataDoesNotMatchItsChecksum", zipWithBadData(), ""}),
    [](const testing::TestParamInfo<ExtractionFailure>& info) { return info.param.name; });

TEST_F(ResourceUpdateTest, AnEntryThatCannotBeWrittenStopsTheExtraction)
{
    // A file named "a" makes it impossible to create the directory that "a/b.txt" needs.
    writeDir.write("dest/a", "a file where a directory is needed");
    downloads["u.zip"] = makeZip({{"first.txt", "1"}, {"a/b.txt", "2"}, {"last.txt", "3"}});

    EXPECT_FALSE(resources.extractDownloadedArchive("u.zip", "dest", "", false));
    EXPECT_TRUE(logged("Unable to create directory 'dest/a': path is a file"));
    // Entries are written in archive order and not rolled back: "first.txt" stays, the second
    // entry fails, and "last.txt" is never reached.
    EXPECT_EQ(writeDir.read("dest/first.txt"), "1");
    EXPECT_FALSE(std::filesystem::exists(writeDir / "dest/last.txt"));
}

TEST_F(ResourceUpdateTest, ExtractionToTheWorkDirWritesThereAndRestoresTheWriteDir)
{
    downloads["u.zip"] = makeZip({{"top/m/x.lua", "x"}});
    // Stripping drops "top", so "top/m/x.lua" arrives as "modules/m/x.lua" in the work directory.
    ASSERT_TRUE(resources.extractDownloadedArchiveToWorkDir("u.zip", "modules", "", true));
    EXPECT_EQ(workDir.read("modules/m/x.lua"), "x");
    EXPECT_EQ(resources.getWriteDir(), writeDir.slashed());
    EXPECT_EQ(resources.getSearchPaths().front(), workDir.slashed());
}

// Both calls get non-empty arguments, so the empty results do not come from empty input.
TEST_F(ResourceUpdateTest, TheArchiveStubsAreEmpty)
{
    EXPECT_TRUE(resources.decompressArchive(makeZip({{"a", "b"}})).empty());
    EXPECT_EQ(resources.createArchive({{"a", "b"}}), "");
}

// --- updating files and the executable -----------------------------------------------

TEST_F(ResourceUpdateTest, UpdateFilesWritesEachDownloadIntoTheWorkDir)
{
    // The climbing name is a key as well, so its lookup succeeds and the refusal has to come from
    // the write.
    downloads = {{"a/b.txt", "B"}, {"c.txt", "C"}, {"../escape.txt", "E"}};

    // All five names are counted in the log line, including the empty and the missing one.
    // "/a/b.txt" finds the key "a/b.txt", and a name that fails does not stop the others.
    resources.updateFiles({"/a/b.txt", "c.txt", "missing.txt", "", "../escape.txt"});

    EXPECT_TRUE(logged("Updating client, 5 files"));
    EXPECT_TRUE(logged("Cannot find file: missing.txt in downloads"));
    EXPECT_TRUE(logged("Cannot write file: ../escape.txt"));
    EXPECT_EQ(tree(workDir), (std::vector<std::string>{"a/", "a/b.txt", "c.txt", "init.lua"}));
    EXPECT_EQ(workDir.read("a/b.txt"), "B");
    EXPECT_FALSE(std::filesystem::exists(workDir.path().parent_path() / "escape.txt"));
    EXPECT_EQ(resources.getWriteDir(), writeDir.slashed());
    EXPECT_EQ(resources.getSearchPaths().front(), workDir.slashed());
    EXPECT_TRUE(tree(writeDir).empty());
}

TEST_F(ResourceUpdateTest, UpdateFilesWritesNothingElsewhereWhenTheWorkDirCannotBeWritten)
{
    downloads = {{"c.txt", "C"}};
    // Removed after SetUp, so the manager still holds the path. The write directory remains
    // usable, which would reveal a fallback to it.
    std::filesystem::remove_all(workDir.path());

    resources.updateFiles({"c.txt"});

    EXPECT_TRUE(logged("Cannot write file: c.txt"));
    EXPECT_TRUE(tree(writeDir).empty());
    EXPECT_EQ(resources.getWriteDir(), writeDir.slashed());
}

TEST_F(ResourceUpdateTest, UpdateExecutableWritesATimestampedExecutableCopyIntoTheWorkDir)
{
    const std::string body = "new program\0\x7F"s;
    downloads = {{"client.bin", body}};
    workDir.write("data/things.txt", "things");
    // A permissive mask must not leave the copy writable by others.
    const mode_t savedMask = ::umask(0);
    // Both clock readings are cut to whole seconds, so the stamp in the file name must lie between
    // them, ends included, even when everything happens within one second.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();

    resources.updateExecutable("/client.bin");

    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    ::umask(savedMask);
    // The mask is already restored here, so an ASSERT that leaves the test early cannot carry the
    // permissive mask into later tests.
    const std::filesystem::path self(resources.getExecutablePath());
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(workDir.path())) {
        const std::string name = entry.path().filename().string();
        // Skips what the test set up itself; anything else in the work directory must be the new
        // copy.
        if (name == "init.lua" || name == "data")
            continue;
        written.push_back(name);
        const std::string prefix = self.stem().string() + "-";
        ASSERT_TRUE(name.starts_with(prefix)) << name;
        // stoll stops at the first character that is not a digit, so an extension after the stamp
        // does not disturb it.
        const long long seconds = std::stoll(name.substr(prefix.size()));
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        EXPECT_EQ(workDir.read(name), body);
        // With the mask at 0, a file created with default permissions would be writable by
        // everyone, so exactly 0755 shows that the mode is set on purpose.
        EXPECT_EQ(entry.status().permissions(), std::filesystem::perms(0755));
        // Ties the writer to the launcher: a change to the name pattern on one side fails here.
        EXPECT_TRUE(ExecutableLauncher::isUpdateCopyName(name, self)) << name;
    }
    // Guards the loop above, which would pass without checking anything if no copy existed.
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(resources.getWriteDir(), writeDir.slashed());
    // The work directory is searched again at once.
    EXPECT_EQ(resources.getSearchPaths().front(), workDir.slashed());
    EXPECT_EQ(resources.readFileContents("/data/things.txt"), "things");
}

TEST_F(ResourceUpdateTest, TheLauncherStartsTheCopyUpdateExecutableWrote)
{
    // Where the work directory lies beside the executable.
    const std::filesystem::path self = workDir.path() / std::filesystem::path(resources.getExecutablePath()).filename();
    // Stands in for the running program, under the real executable's file name, so that the copy's
    // name matches it.
    workDir.write(self.filename().string(), "running");
    // One hour back makes the copy written below clearly newer, even on a file system with coarse
    // timestamps.
    std::filesystem::last_write_time(self, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::filesystem::path marker = outside / "started";
    // Renamed into place: the poll below never reads it half written.
    downloads = {{"update", "#!/bin/sh\nprintf '%s' \"$*\" > '" + marker.string() + ".part' && mv '" +
                                marker.string() + ".part' '" + marker.string() + "'\n"}};

    resources.updateExecutable("update");
    ASSERT_TRUE(ExecutableLauncher::relaunchNewestExecutable(self, {"--from-update"}));

    // The started script runs on its own, so the marker appears some time later. 1000 rounds of 10
    // ms wait about 10 seconds at most.
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The script joins its arguments with spaces and prints no newline, so an exact match shows
    // that this one argument was passed on.
    EXPECT_EQ(outside.read("started"), "--from-update");
}

using ResourceUpdateDeathTest = ResourceUpdateTest;

// GoogleTest runs suites whose names end in "DeathTest" before the others. Each statement ends a
// child process, so the test itself goes on to the next one.
TEST_F(ResourceUpdateDeathTest, UpdateExecutableEndsTheProcessOnEveryFailure)
{
    // In this style the child starts the test program again and runs this test up to its own
    // statement, rather than continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // "/x" is refused for the name itself, before the lookup that fails for "/absent.bin" on the
    // next line.
    EXPECT_DEATH(resources.updateExecutable("/x"), "Invalid executable name");
    EXPECT_DEATH(resources.updateExecutable("/absent.bin"), "Cannot find executable: absent.bin in downloads");
    downloads = {{"client.bin", "body"}};
    // The download now exists and the directory is gone, so the failure moves on to opening the
    // file.
    std::filesystem::remove_all(workDir.path());
    EXPECT_DEATH(resources.updateExecutable("client.bin"), "Can't open .* for writing");
}

// --- checksums -------------------------------------------------------------------------

TEST_F(ResourceUpdateTest, FileChecksumIsTheCrcTextOfTheFileAndIsKeptPerPath)
{
    workDir.write("abc.txt", "abc");
    workDir.write("empty.txt", "");
    workDir.write("zero.bin", "a\0b"s);

    // The text is lowercase hexadecimal without padding: an empty file gives "0", and the "c"
    // below gives seven digits, "6b9df6f". Code that compares checksums must not expect eight.
    EXPECT_EQ(resources.fileChecksum("/abc.txt"), "352441c2");
    EXPECT_EQ(resources.fileChecksum("/empty.txt"), "0");
    EXPECT_EQ(resources.fileChecksum("/zero.bin"), "15e87871");

    // The first text stays, even when the file changes.
    workDir.write("abc.txt", "changed");
    // A checksum is kept under its path for as long as this manager lives here, so a file changed
    // after the first call still reports the old one.
    EXPECT_EQ(resources.fileChecksum("/abc.txt"), "352441c2");
    // A path that did not open is not remembered.
    EXPECT_EQ(resources.fileChecksum("/later.txt"), "");
    workDir.write("later.txt", "c");
    EXPECT_EQ(resources.fileChecksum("/later.txt"), "6b9df6f");
}

TEST_F(ResourceUpdateTest, FilesChecksumsMapsEveryFileBelowTheNamedPaths)
{
    workDir.write("mods/a.lua", "abc");
    workDir.write("mods/deep/b.lua", "c");
    workDir.write("top.txt", "");

    // Directories are walked to the bottom, and the keys are full paths with a leading slash.
    // "/mods/a.lua" is reached through "mods" and by its own name but appears once; missing and
    // empty names add nothing.
    EXPECT_THAT(resources.filesChecksums({"mods", "/top.txt", "/mods/a.lua", "missing", ""}),
                ElementsAre(Pair("/mods/a.lua", "352441c2"), Pair("/mods/deep/b.lua", "6b9df6f"),
                            Pair("/top.txt", "0")));
    EXPECT_TRUE(resources.filesChecksums({"missing"}).empty());

    // An empty list means the whole tree, unlike an empty name in a list. The four files are the
    // three written above and SetUp's `init.lua`.
    const auto all = resources.filesChecksums({});
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all.at("/mods/deep/b.lua"), "6b9df6f");
    EXPECT_EQ(all.at("/init.lua"), "0");
}

TEST_F(ResourceUpdateTest, SelfChecksumIsTheCrcOfTheRunningProgram)
{
    // Reads the test program itself in binary mode and computes the expected value independently
    // with zlib.
    std::ifstream file(resources.getExecutablePath(), std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty());
    const uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(program.data()), program.size());
    EXPECT_EQ(resources.selfChecksum(), fmt::format("{:x}", crc));
    // Asked again to make sure a repeated call gives the same text.
    EXPECT_EQ(resources.selfChecksum(), fmt::format("{:x}", crc));
}

TEST_F(ResourceUpdateTest, Sha256OfVirtualAndWorkDirFiles)
{
    workDir.write("abc.txt", "abc");
    downloads = {{"d.txt", "abc"}};
    // The published SHA-256 test value for "abc"; all three files that can be read hold these
    // bytes.
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

    EXPECT_EQ(resources.fileSha256("/abc.txt"), abc);
    // Downloads can be hashed through their virtual path without being written to disk first.
    EXPECT_EQ(resources.fileSha256("/downloads/d.txt"), abc);
    EXPECT_EQ(resources.fileSha256("/missing.txt"), "");
    // Takes a path relative to the work directory. As with the virtual paths, a file that cannot
    // be read gives an empty string and not the hash of empty data.
    EXPECT_EQ(resources.fileSha256InWorkDir("abc.txt"), abc);
    EXPECT_EQ(resources.fileSha256InWorkDir("missing.txt"), "");
    EXPECT_EQ(resources.fileSha256InWorkDir("../abc.txt"), "");
}

}
