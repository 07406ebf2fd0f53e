// A library made on a Windows desktop: the list, the definition file and the
// texture named in Windows-1251 bytes, started and searched as a user does.

#include <GL/gl.h>

#include <QLineEdit>
#include <vector>

#include "persist/qt/form_vbr_ob.h"
#include "render/textures.h"
#include "shell/qt/qt_bitmap_loader.h"
#include "shell_fixture.h"
#include "widgets/controls.h"

namespace ts::test {
namespace {

class CodePageNamesTest : public ShellTest {};

// "obj/столб.txt" and "texturi/крыша" in Windows-1251.
const std::string kDefinition = "obj/\xF1\xF2\xEE\xEB\xE1.txt";
const std::string kTexture = "texturi/\xEA\xF0\xFB\xF8\xE0";

std::string OnePolygonDefinition(const std::string& texture) {
    std::string s = "begin3dobjectstatic\r\npolygon:\r\nroof\r\ntextura:\r\n" + texture + "\r\n";
    for (int k = 0; k < 7; ++k) s += "-\r\n";
    s += "vershini\r\n";
    for (int k = 0; k < 4; ++k) s += "1\r\nx\r\n0\r\ny\r\n" + std::to_string(k) + "\r\nz\r\n0\r\n";
    return s + "end3dobjectstatic\r\n";
}

// Types `text` key by key, as a keyboard with a Cyrillic layout does (QTest's
// own typing knows ASCII only).
void Type(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(ch.toUpper().unicode()),
                            QString(ch), Qt::NoModifier);
}

TEST_F(CodePageNamesTest, LibraryLoadsAndIsSearchedByItsCyrillicNames) {
    const TempDir& dir = EnterDataCopy();
    dir.Write("spisokobjektov.txt",
              kDefinition + "\r\nobj/house.txt\r\nobj/tree.txt\r\nobj/campfire.txt\r\n*end*\r\n");
    dir.Write(kDefinition, OnePolygonDefinition(kTexture));
    // The only copy of the picture is under its Windows-1251 name.
    std::filesystem::rename("texturi/obj_cap.bmp", kTexture + ".bmp");

    TfrmGL* main = Start();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join("\n").toStdString();
    ASSERT_EQ(main->StartResult(), TfrmGL::Start::Complete);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    // The entries keep the bytes of the list.
    EXPECT_EQ(world_->ObjectTable[1].Name, kDefinition);
    EXPECT_EQ(world_->ObjectTable[2].Name, kDefinition);
    EXPECT_EQ(world_->ObjectTable[3].Name, "obj/house.txt");
    const PolygonRecord* roof = world_->ObjectTable[1].Head;
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(roof->Next, nullptr);
    const GLuint id = world_->TextureCache[static_cast<size_t>(roof->Texture)].Id;
    ASSERT_NE(id, 0u);

    // The texture holds the picture read from that file, by the pixel rule.
    auto expected = NewWorld();
    BitmapToRgba(*expected, QtBitmapLoader().Load(kTexture + ".bmp"), 64);
    const uint8_t* staging = StagingBuffer(*expected, 64);
    ASSERT_TRUE(main->View()->MakeCurrent());
    glBindTexture(GL_TEXTURE_2D, id);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    std::vector<uint8_t> texels(64 * 64 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    main->View()->DoneCurrent();
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), staging));
    EXPECT_EQ(texels[3], 250);

    // The search window finds the object by its name as text and shows it so.
    QTest::mouseClick(main->Labelobject, Qt::LeftButton);
    TFormVbrOb* search = FormVbrOb;
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
    world_->SelectedObject = 7;
    search->Edit1->selectAll();
    const QString typed = QString::fromUtf8("obj/столб.txt");
    Type(search->Edit1, typed);
    EXPECT_EQ(search->Edit1->text(), typed);
    EXPECT_EQ(search->Label1->text(), typed);
    EXPECT_EQ(world_->SelectedObject, 1);
    // A name that differs in letter case is another name.
    search->Edit1->selectAll();
    Type(search->Edit1, QString::fromUtf8("obj/Столб.txt"));
    EXPECT_EQ(search->Label1->text(), QString::fromUtf8("обьект не найден"));
    EXPECT_EQ(world_->SelectedObject, 1);
}

TEST_F(CodePageNamesTest, MissingTextureIsReportedByItsNameAsText) {
    const TempDir& dir = EnterDataCopy();
    dir.Write("spisokobjektov.txt", kDefinition + "\nobj/house.txt\n*end*\n");
    dir.Write(kDefinition, OnePolygonDefinition(kTexture));
    TfrmGL* main = Start();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(ReportedErrors().size(), 1);
    EXPECT_TRUE(ReportedErrors()[0].contains(QString::fromUtf8("\"texturi/крыша.bmp\"")))
        << ReportedErrors()[0].toStdString();
}

}  // namespace
}  // namespace ts::test
