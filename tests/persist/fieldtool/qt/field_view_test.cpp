// The program showing an imported field as the README's walk-through has it:
// a valley made with GDAL, imported by terrain-sandbox-field into the working
// folder's "qw", loaded with the [ key in the running program and seen from
// the start camera, then water poured into it with the keys the README names.

#include <QProcess>

#include <cmath>
#include <cstdlib>

#include "persist/fieldtool/make_raster.h"
#include "persist/field_file.h"
#include "shell/qt/shell_fixture.h"

namespace ts::test {
namespace {

class FieldViewTest : public ShellTest {};

// A valley 201 x 201 pixels of 30 m (the README's walk-through makes the
// same one): its floor runs south to north along column 30, under the start
// camera, and falls 0.5 m per pixel to the north; walls of 350 m with hills
// on them.
double Valley(int c, int r) {
    const double across = (c - 30) / 14.0;
    const double wall = 1 - std::exp(-across * across);
    return 300 + 0.5 * r + 350 * wall + 60 * std::sin(c / 9.0) * std::cos(r / 13.0) * wall;
}

// The row of the first pixel below the sky in column x, from below the panels.
int Skyline(const QImage& shot, int x, const QColor& sky) {
    for (int y = 110; y < shot.height(); ++y)
        if (shot.pixelColor(x, y) != sky) return y;
    return shot.height();
}

TEST_F(FieldViewTest, ImportedValleyLoadsWithTheOpenBracketKeyAndShows) {
    EnterDataWithout("no such file");  // a copy of the bundled data to work in
    fieldtool::test::Spec valley;
    valley.pixel = 30;
    valley.epsg = 32632;
    valley.value = Valley;
    fieldtool::test::MakeRaster("valley.tif", valley);
    QProcess tool;
    tool.start(QString::fromUtf8(TS_FIELD_TOOL),
               {"import", "valley.tif", QString::fromUtf8(kFieldFile), "--zero", "lowest"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const auto field = ReadFieldContents(kFieldFile);

    // The start camera's eye, one cell up over cell (30, 30), is above the
    // valley floor there.
    EXPECT_EQ(field->Heights[30][30], 5);
    for (size_t z = 0; z <= 30; ++z) EXPECT_LT(field->Heights[30][z], 10) << z;

    TfrmGL* main = Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_EQ(world_->CamX, 300);
    ASSERT_EQ(world_->CamZ, 300);
    ASSERT_EQ(world_->CamY, -10);
    // The flat field meets the sky in one level line.
    QImage flat;
    QColor sky;
    int l = 0, r = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            flat = ScreenShot(main);
            sky = flat.pixelColor(flat.width() - 5, 70);
            l = Skyline(flat, 20, sky);
            r = Skyline(flat, flat.width() - 20, sky);
            return l < flat.height() && std::abs(l - r) <= 2;
        },
        5000))
        << "picture " << flat.width() << " x " << flat.height() << ", skyline " << l << " .. " << r;
    const int w = flat.width();

    QTest::keyClick(main, Qt::Key_BracketLeft);
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join("\n").toStdString();
    for (size_t x = 0; x <= 200; ++x)
        for (size_t z = 0; z <= 200; ++z) ASSERT_EQ(world_->HeightMap[x][z], field->Heights[x][z]) << x << "," << z;

    // From the start camera, the valley's walls rise above the flat field's
    // skyline on both sides while the valley itself opens in the middle.
    int left = 0, middle = 0, right = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage shot = ScreenShot(main);
            left = Skyline(shot, w / 8, sky);
            middle = Skyline(shot, w / 2, sky);
            right = Skyline(shot, w * 7 / 8, sky);
            return left < Skyline(flat, w / 8, sky) - 20 && right < Skyline(flat, w * 7 / 8, sky) - 20 &&
                   middle > left + 20 && middle > right + 20;
        },
        5000))
        << "skyline left " << left << ", middle " << middle << ", right " << right << "; flat "
        << Skyline(flat, w / 2, sky);

    // The frame brought onto the floor ten cells ahead (nodes 28..31 x
    // 20..23) by the arrow keys; water poured there runs down the valley,
    // north, beyond the frame.
    for (int i = 0; i < 20; ++i) QTest::keyClick(main, Qt::Key_Up);
    for (int i = 0; i < 8; ++i) QTest::keyClick(main, Qt::Key_Left);
    EXPECT_EQ(world_->FrameX, 28);
    EXPECT_EQ(world_->FrameZ, 20);
    QTest::keyClick(main, Qt::Key_9);
    EXPECT_EQ(world_->WaterDepth[29][21], 50);
    EXPECT_EQ(world_->WaterDepth[29][12], 0);
    EXPECT_TRUE(WaitFor([&] { return world_->WaterDepth[29][12] > 0; }, 10000));
    QTest::qWait(1500);  // for the picture: the water spread further
    const QImage poured = ScreenShot(main);
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join("\n").toStdString();
    if (const char* out = std::getenv("TS_FIELD_SCREENSHOT")) poured.save(QString::fromUtf8(out));
}

}  // namespace
}  // namespace ts::test
