// Rasters read where GDAL reads them: inside zip, gzip and tar archives and
// from a web server (/vsicurl/, here lighttpd on 127.0.0.1 started by the
// test), each giving the field the same raster gives as a plain file. The
// archive behind a virtual path is an input like any other.

#include <arpa/inet.h>
#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "persist/fieldtool/gdal/raster_io.h"
#include "make_raster.h"
#include "support/test_support.h"
#include "tool_run.h"

namespace ts::fieldtool {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::MakeRaster;
using test::Result;
using test::Spec;
using test::Tool;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Copies a real file into a GDAL virtual one (a zip member, a gzip file).
void CopyInto(const std::string& from, const std::string& to) {
    // A fatal assertion in a helper returns from the helper alone, so the caller goes on unless it
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    const std::string bytes = Bytes(from);
    VSILFILE* f = VSIFOpenL(to.c_str(), "wb");
    ASSERT_NE(f, nullptr) << to;
    ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing is part of the write: the zip directory and the gzip trailer go out only then, and
    // an error in flushing them shows up here and nowhere earlier.
    ASSERT_EQ(VSIFCloseL(f), 0);
}

// 300 x 240 pixels leave room for the window used below, 120 x 100 from 40, 30: it ends at 160 and
// 130, inside both sides, so it is a real cut and not a clipped one.
Spec Terrain() {
    Spec s;
    s.width = 300;
    s.height = 240;
    s.epsg = 32633;
    s.originX = 500000;
    s.originY = 4001200;
    // Column and row weigh differently and the waves repeat at different lengths, so a shifted,
    // transposed or flipped read gives other heights. Pixel 0, 0 is exactly 700; the next one to
    // the right is about 705.4 (2.1 from the slope, 3.3 from the wave).
    s.value = [](int c, int r) { return 700 + 2.1 * c - 1.3 * r + 30 * std::sin(c / 9.0) * std::cos(r / 7.0); };
    return s;
}

TEST(FieldToolVirtualPaths, ArchivesGiveTheFieldOfThePlainRaster) {
    ::ts::test::TempDir dir{true};
    MakeRaster("d.tif", Terrain());
    StartGdal();
    CopyInto("d.tif", "/vsizip/d.zip/inner/d.tif");
    CopyInto("d.tif", "/vsigzip/d.tif.gz");
    // GDAL only reads /vsitar/, so the tar files come from the tar command. With && the status is
    // 0 only when both archives were made.
    ASSERT_EQ(std::system("tar -cf d.tar d.tif && tar -czf d.tar.gz d.tif"), 0);
    const std::string here = fs::current_path().string();
    // The first pass has no window arguments and takes the whole raster, the second takes a part.
    // The plain file is imported anew in each pass, as its result is what the virtual paths are
    // compared with.
    for (const std::vector<std::string>& window :
         {std::vector<std::string>{}, std::vector<std::string>{"--window", "40", "30", "120", "100"}}) {
        std::vector<std::string> plain = {"import", "d.tif", "plain"};
        plain.insert(plain.end(), window.begin(), window.end());
        ASSERT_EQ(Tool(plain).status, 0);
        // The spellings differ in how GDAL finds where the archive name ends: by its extension, or
        // by the braces around it. The last one holds an absolute path, whose own leading slash
        // gives the double slash after /vsitar.
        for (const std::string& path : std::vector<std::string>{"/vsizip/d.zip/inner/d.tif", "/vsizip/{d.zip}/inner/d.tif", "/vsigzip/d.tif.gz",
              "/vsitar/d.tar/d.tif", "/vsitar/d.tar.gz/d.tif", "/vsitar/" + here + "/d.tar/d.tif"}) {
            SCOPED_TRACE(path);
            std::vector<std::string> args = {"import", path, "field"};
            args.insert(args.end(), window.begin(), window.end());
            const Result r = Tool(args);
            ASSERT_EQ(r.status, 0) << r.err;
            // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary files when they
            // differ.
            EXPECT_TRUE(Bytes("field") == Bytes("plain"));
            EXPECT_TRUE(Bytes("field.georef") == Bytes("plain.georef"));
            const Result info = Tool({"info", path});
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_TRUE(Has(info.out, "import would do:")) << info.out;
        }
    }
    // The archive is an input: the field may not be written over it.
    const std::string zip = Bytes("d.zip"), gz = Bytes("d.tif.gz"), tar = Bytes("d.tar");
    struct Case {
        std::string raster, field;
    };
    // Some pairs spell one file in two ways: {d.zip} against ./d.zip, and an absolute path against
    // plain d.tar. Comparing the names as text would let these through; the check has to recognise
    // the file itself.
    for (const Case& c : {Case{"/vsizip/d.zip/inner/d.tif", "d.zip"}, Case{"/vsizip/{d.zip}/inner/d.tif", "./d.zip"},
                          Case{"/vsigzip/d.tif.gz", "d.tif.gz"}, Case{"/vsitar/d.tar/d.tif", "d.tar"},
                          Case{"/vsitar/" + here + "/d.tar/d.tif", "d.tar"}}) {
        SCOPED_TRACE(c.raster);
        const Result r = Tool({"import", c.raster, c.field});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, "is the input")) << r.err;
    }
    EXPECT_TRUE(Bytes("d.zip") == zip && Bytes("d.tif.gz") == gz && Bytes("d.tar") == tar);
    // What is not there is named as GDAL finds it.
    for (const char* missing : {"/vsizip/d.zip/inner/none.tif", "/vsizip/none.zip/d.tif", "/vsigzip/none.gz"}) {
        SCOPED_TRACE(missing);
        const Result r = Tool({"import", missing, "field"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, std::string("\"") + missing + "\": cannot be opened: GDAL finds no such file"))
            << r.err;
    }
}

// lighttpd serving one folder on 127.0.0.1, with an access log of the bytes
// each request sent; stopped (and its log complete) by Stop().
class WebServer {
public:
    // The folder must hold www, the only part served; the configuration and both logs are written
    // beside it, out of reach of a request.
    explicit WebServer(const fs::path& root) : root_(root) {}
    ~WebServer() { Stop(); }

    // Empty when it serves; else why not.
    std::string Start() {
        const char* binary = "/usr/sbin/lighttpd";
        if (::access(binary, X_OK) != 0) return "lighttpd is not installed (scripts/setup installs it)";
        port_ = FreePort();
        if (port_ == 0) return "no free port on 127.0.0.1";
        const fs::path conf = root_ / "lighttpd.conf";
        // The stream is a temporary, destroyed at the end of this statement, so the configuration
        // is flushed and closed before the fork. The log format writes a status and a body size
        // per request, the pairs that Sent() reads back.
        std::ofstream(conf) << "server.document-root = \"" << (root_ / "www").string() << "\"\n"
                            << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
                            << "server.errorlog = \"" << (root_ / "error.log").string() << "\"\n"
                            << "server.modules = (\"mod_accesslog\")\n"
                            << "accesslog.filename = \"" << (root_ / "access.log").string() << "\"\n"
                            << "accesslog.format = \"%s %b\"\n";
        // The option -D keeps lighttpd in the foreground, so pid_ stays the server's own process
        // and Stop() can signal it and wait for it. If exec fails, the child leaves by _exit,
        // without running the test program's exit handlers a second time.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(binary, binary, "-D", "-f", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return "lighttpd cannot be started: fork failed";
        // 100 attempts with 50 ms between them give the server about 5 seconds to answer. When
        // they run out pid_ is still set, so Stop() or the destructor ends the silent process.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (Accepts()) return {};
            int status = 0;
            // WNOHANG returns 0 while the child runs. A child that has ended, also one whose exec
            // failed, is reaped here, and pid_ goes back to -1 because that number may soon belong
            // to another process.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "lighttpd stopped at once: " + test::Bytes(root_ / "error.log");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "lighttpd does not answer on 127.0.0.1:" + std::to_string(port_);
    }

    void Stop() {
        // Besides making a second call harmless, this guards kill(): given -1 it would signal
        // every process the user may signal, and given 0 the whole process group.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Usable only after Start() has chosen the port; before that it would name port 0.
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

    // The body bytes of every request logged, and the number of requests.
    std::pair<long long, int> Sent() const {
        std::istringstream log(test::Bytes(root_ / "access.log"));
        long long bytes = 0;
        int requests = 0;
        std::string status, sent;
        // Reads one status and size pair per request; a size of "-" means no body and counts as a
        // request of 0 bytes. Lines "206 16384" and "304 -" give {16384, 2}. Call it after Stop(),
        // when the log is complete.
        while (log >> status >> sent) {
            ++requests;
            if (sent != "-") bytes += std::stoll(sent);
        }
        return {bytes, requests};
    }

private:
    // Binding with port 0 lets the kernel choose a free port, which getsockname then tells. The
    // result is 0 when either call fails, and Start() takes that as no port.
    static int FreePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }
    // Connects and closes without sending a request: it only asks whether something listens on the
    // port.
    bool Accepts() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    fs::path root_;
    int port_ = 0;
    // Greater than 0 only while there is a child to stop and reap.
    pid_t pid_ = -1;
};

// A tiled GeoTIFF of 2048 x 2048 16-bit heights in tiles of 256 x 256,
// uncompressed: 8 MiB, of which a window of 256 x 256 pixels needs a few tiles.
void MakeTiledTile(const std::string& path) {
    StartGdal();
    char** options = nullptr;
    options = CSLSetNameValue(options, "TILED", "YES");
    // The call may move the list, so its result has to be assigned back each time.
    options = CSLSetNameValue(options, "BLOCKXSIZE", "256");
    options = CSLSetNameValue(options, "BLOCKYSIZE", "256");
    GDALDatasetH d = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 2048, 2048, 1, GDT_Int16, options);
    // Freed before the check of the dataset, so a failed creation does not leak the list.
    CSLDestroy(options);
    ASSERT_NE(d, nullptr);
    // Pixels of 10 units, north up: the raster spans 500000 to 520480 eastwards and 4020480 down
    // to 4000000.
    double gt[6] = {500000, 10, 0, 4020480, 0, -10};
    GDALSetGeoTransform(d, gt);
    std::vector<int16_t> row(2048);
    for (int r = 0; r < 2048; ++r) {
        // Heights stay within 1500 plus or minus 940, thus 560 to 2440, well inside 16 bits.
        for (int c = 0; c < 2048; ++c)
            row[static_cast<size_t>(c)] =
                static_cast<int16_t>(1500 + 900 * std::sin(c / 230.0) * std::cos(r / 310.0) + 40 * std::sin(c / 7.0));
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(d, 1), GF_Write, 0, r, 2048, 1, row.data(), 2048, 1, GDT_Int16, 0, 0),
                  CE_None);
    }
    // Tiles still in GDAL's cache reach the file only here; its size and its served bytes are
    // right only after this.
    GDALClose(d);
}

TEST(FieldToolVirtualPaths, RemoteTiledTileFetchesOnlyTheTilesAWindowNeeds) {
    ::ts::test::TempDir dir{true};
    fs::create_directory("www");
    ASSERT_NO_FATAL_FAILURE(MakeTiledTile("www/tile.tif"));
    // About 8,388,608 bytes, so the limit of a quarter is some 2,097,152. One tile takes 256 x 256
    // x 2 = 131,072 bytes and nine take 1,179,648, which leaves room for headers and for reading
    // ahead.
    const long long size = static_cast<long long>(fs::file_size("www/tile.tif"));
    WebServer server(fs::current_path());
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << "no web server: " << why;
    // Straight to the local server, without a proxy, and no listing of its folder.
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    // Keeps GDAL from looking for neighbouring files, so that the log counts requests for the
    // raster itself.
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    const std::vector<std::string> window = {"--window", "1024", "768", "256", "256"};
    std::vector<std::string> local = {"import", "www/tile.tif", "local"}, remote = {"import", "/vsicurl/" + server.Url("tile.tif"), "remote"};
    local.insert(local.end(), window.begin(), window.end());
    remote.insert(remote.end(), window.begin(), window.end());
    ASSERT_EQ(Tool(local).status, 0);
    // The result is asserted only after the server is stopped and the option reset, so a failed
    // fetch does not leave the option set for later tests.
    const Result r = Tool(remote);
    std::vector<std::string> info = {"info", "/vsicurl/" + server.Url("tile.tif")};
    info.insert(info.end(), window.begin(), window.end());
    const Result summary = Tool(info);
    server.Stop();
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
    // GDAL keeps fetched ranges and file properties by URL; dropping them makes a later read ask a
    // server again.
    VSICurlClearCache();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Bytes("remote") == Bytes("local"));
    EXPECT_TRUE(Bytes("remote.georef") == Bytes("local.georef"));
    EXPECT_EQ(summary.status, 0) << summary.err;
    const auto [sent, requests] = server.Sent();
    ::testing::Test::RecordProperty("bytes_fetched", std::to_string(sent));
    ::testing::Test::RecordProperty("file_size", std::to_string(size));
    std::cout << "fetched " << sent << " of " << size << " bytes in " << requests << " requests\n";
    EXPECT_GT(sent, 0) << "the raster came from the server";
    // The window's 256 x 256 pixels lie in 4 of the 64 tiles (9 with the
    // kernel's reach); the import and the info together read far less than
    // the file.
    EXPECT_LT(sent, size / 4);
    // A name that the server does not have.
    WebServer again(fs::current_path());
    ASSERT_EQ(again.Start(), "");
    const Result missing = Tool({"import", "/vsicurl/" + again.Url("none.tif"), "x"});
    again.Stop();
    VSICurlClearCache();
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Has(missing.err, "none.tif\": cannot be opened")) << missing.err;
    // A raster that cannot be opened must not leave an empty or partial field behind.
    EXPECT_FALSE(fs::exists("x"));
}

}  // namespace
}  // namespace ts::fieldtool
