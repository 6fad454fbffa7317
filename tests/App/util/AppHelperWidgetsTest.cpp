/*
 * Exercises AppHelper::resizeWidgets over a small widget tree, StyleHelper's shared DPI values,
 * and loadDataConfig reading table-column XML from the data root. resizeWidgets scales a widget
 * and its children from their current sizes, with options for fixed-size children, excluded object
 * names and fonts, and records the scales per object name. The XML tests write their files in
 * SetUp and read warnings back through LogCapture.
 */
#include "support/LogCapture.h"

#include "util/AppHelper.h"
#include "util/StyleHelper.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using testsupport::LogCapture;

namespace {

/// A parent with a fixed-size child, a bounded icon button, a free child and a picture label.
class ResizeWidgetsTest : public ::testing::Test {
protected:
    // Building everything here lets a test call SetUp again for a fresh tree: resetting parent
    // deletes the old one with all its children.
    void SetUp() override {
        parent = std::make_unique<QWidget>();
        parent->setObjectName(QStringLiteral("panel"));
        parent->resize(200, 100);
        fixed = new QWidget(parent.get());
        fixed->setObjectName(QStringLiteral("fixed"));
        fixed->setFixedSize(100, 30);
        button = new QPushButton(parent.get());
        button->setObjectName(QStringLiteral("button"));
        button->setMinimumSize(10, 10);
        button->setMaximumSize(40, 40);
        button->resize(40, 40);
        QPixmap icon(32, 32);
        icon.fill(Qt::red);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(32, 32));
        free = new QWidget(parent.get());
        free->setObjectName(QStringLiteral("free"));
        free->resize(40, 20);
        label = new QLabel(free);
        label->setObjectName(QStringLiteral("picture"));
        label->resize(100, 100);
        QPixmap picture(20, 10);
        picture.fill(Qt::blue);
        label->setPixmap(picture);
    }

    // Owns the whole tree; the raw pointers are its children and die with it.
    std::unique_ptr<QWidget> parent;
    QWidget* fixed = nullptr;
    QPushButton* button = nullptr;
    QWidget* free = nullptr;
    QLabel* label = nullptr;
    // The shared singleton, so widgetScales keeps entries across tests.
    AppHelper* helper = AppHelper::instance();
};

TEST_F(ResizeWidgetsTest, FixedSizeChildGrowsOnlyWhenNotExcluded) {
    const struct {
        bool excludeFixed;
        QSize size;
        QSize maximum;
    } cases[] = {{false, {150, 45}, {150, 45}}, {true, {100, 30}, {100, 30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.excludeFixed);
        // A fresh tree per case, so the second case starts from unscaled sizes.
        SetUp();
        // Arguments as used here: size scale, font scale, fixed font size (-1 for none), whether
        // to leave fixed-size children, and comma-separated object names to leave.
        helper->resizeWidgets(parent.get(), 1.5f, 1.0f, -1, c.excludeFixed, QString());
        EXPECT_EQ(fixed->size(), c.size);
        // Growing a fixed-size child also raises its maximum, since a fixed size is minimum and
        // maximum together.
        EXPECT_EQ(fixed->maximumSize(), c.maximum);
        // The widget passed in is scaled itself: 200×100 by 1.5 is 300×150.
        EXPECT_EQ(parent->size(), QSize(300, 150));
    }
}

TEST_F(ResizeWidgetsTest, IconNeverOutgrowsItsButton) {
    helper->resizeWidgets(parent.get(), 1.5f, 1.0f, -1, false, QString());
    // The button stays 40×40, its maximum, and its 32×32 icon ends at 30×30 rather than 48×48,
    // smaller than the button.
    EXPECT_EQ(button->size(), QSize(40, 40));
    EXPECT_EQ(button->iconSize(), QSize(30, 30));
}

TEST_F(ResizeWidgetsTest, SecondCallScalesTheScaledSizesAndPictures) {
    helper->resizeWidgets(parent.get(), 1.5f, 1.0f, -1, false, QString());
    // Each call scales what is there now, so two calls by 1.5 give 40→60→90, a factor of 2.25; the
    // label's picture is rescaled with it, keeping its aspect ratio.
    EXPECT_EQ(free->size(), QSize(60, 30));
    EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), QSize(30, 15));
    helper->resizeWidgets(parent.get(), 1.5f, 1.0f, -1, false, QString());
    EXPECT_EQ(free->size(), QSize(90, 45));
    EXPECT_EQ(label->size(), QSize(225, 225));
    // 45×22 asked; the aspect ratio of 30×15 gives 44×22.
    EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), QSize(44, 22));
}

TEST_F(ResizeWidgetsTest, ExcludedNamesAreLeftButTheirChildrenScale) {
    // Listed names keep their own size, an empty entry between commas matches nothing, and
    // children of a listed widget still scale: the label inside free doubles to 200×200, and fixed
    // to 200×60.
    helper->resizeWidgets(parent.get(), 2.0f, 1.0f, -1, false, QStringLiteral("panel,,free"));
    EXPECT_EQ(parent->size(), QSize(200, 100));
    EXPECT_EQ(free->size(), QSize(40, 20));
    EXPECT_EQ(label->size(), QSize(200, 200));
    EXPECT_EQ(fixed->size(), QSize(200, 60));
}

TEST_F(ResizeWidgetsTest, FontsScaleOrTakeTheFixedSizeAndTheScaleIsRecorded) {
    // A fixed font size replaces the scaled one; widgetScales stores, under the passed widget's
    // object name, the size scale and the fixed font size as doubles.
    helper->resizeWidgets(parent.get(), 1.5f, 1.0f, 12, false, QString());
    EXPECT_EQ(free->font().pointSize(), 12);
    EXPECT_EQ(helper->widgetScales().value(QStringLiteral("panel")), qMakePair(1.5, 12.0));

    QFont font = free->font();
    font.setPointSizeF(10.0);
    free->setFont(font);
    label->setFont(font);
    // Without a fixed size, point sizes multiply by the font scale, 10 × 2 = 20, for the widget
    // and its children, and -1 is recorded.
    helper->resizeWidgets(free, 1.0f, 2.0f, -1, false, QString());
    EXPECT_DOUBLE_EQ(free->font().pointSizeF(), 20.0);
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 20.0);
    EXPECT_EQ(helper->widgetScales().value(QStringLiteral("free")), qMakePair(1.0, -1.0));

    // A font sized in pixels has no point size to scale: its pixel size scales.
    QFont pixels = free->font();
    pixels.setPixelSize(12);
    free->setFont(pixels);
    label->setFont(pixels);
    helper->resizeWidgets(free, 1.0f, 1.5f, -1, false, QString());
    EXPECT_EQ(free->font().pixelSize(), 18);
    EXPECT_EQ(label->font().pixelSize(), 18);
    EXPECT_LT(free->font().pointSizeF(), 0);
}

TEST(StyleHelperTest, DpiIsTruncatedBeforeTheFactor) {
    // setDpi keeps only the whole part, 143.9 → 143, then the factor is 143/96, so scaleByDpi(10)
    // = 1430/96 ≈ 14.896; scaled gives the same value here.
    StyleHelper::setDpi(143.9);
    EXPECT_EQ(StyleHelper::dpi, 143);
    EXPECT_DOUBLE_EQ(StyleHelper::dpiFactor, 143.0 / 96);
    EXPECT_DOUBLE_EQ(StyleHelper::scaleByDpi(10.0), 14.895833333333332);
    EXPECT_DOUBLE_EQ(StyleHelper::scaled(10.0), StyleHelper::scaleByDpi(10.0));

    // Constructing a StyleHelper overwrites the shared static values from the primary screen, the
    // DPI again truncated from the logical DPI.
    StyleHelper helper;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(StyleHelper::screenWidth, screen->geometry().width());
    EXPECT_EQ(StyleHelper::screenHeight, screen->geometry().height());
    EXPECT_EQ(StyleHelper::dpi, int(screen->logicalDotsPerInchX()));
    EXPECT_DOUBLE_EQ(StyleHelper::dpiFactor, StyleHelper::dpi / 96.0);
}

/// Table layouts written into the data root's "/config/uiConfig/table".
class LoadDataConfigTest : public ::testing::Test {
protected:
    // Log capture goes in before the three files are written: one with several groups, one with no
    // groups and one with unclosed XML.
    void SetUp() override {
        LogCapture::install();
        LogCapture::clear();
        // Each table is a file named <table>.xml in this folder.
        dir = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/uiConfig/table");
        QDir().mkpath(dir);
        write(QStringLiteral("orders"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Tables>\n"
              " <Group Name=\"Orders\">\n"
              "  <Column FieldName=\"id\" FieldDisplayName=\"编号\" Validation=\"int\" "
              "Edited=\"true\" Width=\"80\"/>\n"
              "  <!-- a note -->\n"
              "  <Column FieldName=\"price\" Edited=\"yes\" Width=\"12px\"/>\n"
              "  <Column FieldName=\"qty\" Edited=\"1\"/>\n"
              "  <Column FieldName=\"memo\" Edited=\"TrUe\" Width=\"200\"/>\n"
              " </Group>\n"
              " <Group Name=\"Empty\"/>\n"
              " <Group Name=\"Other\"><Column FieldName=\"x\"/></Group>\n"
              "</Tables>\n");
        write(QStringLiteral("bare"), "<Tables/>");
        write(QStringLiteral("broken"), "<Tables><Group Name=\"a\"></Tables>");
    }
    // The QFile closes when it leaves scope, so the text is on disk before load reads it.
    void write(const QString& table, const QByteArray& xml) {
        QFile file(dir + QLatin1Char('/') + table + QStringLiteral(".xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    // Returns only what one call appends to a fresh vector.
    QVector<DataColumnConfig> load(const QString& table, const QString& group) {
        QVector<DataColumnConfig> columns;
        AppHelper::instance()->loadDataConfig(table, group, columns);
        return columns;
    }
    QString dir;
};

TEST_F(LoadDataConfigTest, GroupColumnsWithTheirAttributes) {
    // The group name matches regardless of case: "orders" finds Orders.
    const QVector<DataColumnConfig> columns =
        load(QStringLiteral("orders"), QStringLiteral("orders"));
    ASSERT_EQ(columns.size(), 5);
    const struct {
        const char* field;
        bool edited;
        int width;
    } expected[] = {{"id", true, 80},
                    {"", false, 0},
                    {"price", false, 0},
                    {"qty", false, 0},
                    {"memo", true, 200}};
    // Every child node of the group, the XML comment included, becomes a column, so the comment
    // gives an empty second entry. Edited is true only for "true" in any case, while "yes" and "1"
    // are false; a width that isn't a plain number, or is missing, is 0; each column carries its
    // group's Name.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i].fieldName, QLatin1String(expected[i].field));
        EXPECT_EQ(columns[i].edited, expected[i].edited);
        EXPECT_EQ(columns[i].width, expected[i].width);
        EXPECT_EQ(columns[i].name, QStringLiteral("Orders"));
    }
    EXPECT_EQ(columns[0].fieldDisplayName, QStringLiteral("编号"));
    EXPECT_EQ(columns[0].validation, QStringLiteral("int"));
    EXPECT_TRUE(columns[1].fieldDisplayName.isEmpty() && columns[1].validation.isEmpty());
    EXPECT_FALSE(LogCapture::contains(QStringLiteral("No finding")));
}

TEST_F(LoadDataConfigTest, EmptyRequestTakesEveryGroupAndCallsAppend) {
    QVector<DataColumnConfig> columns;
    AppHelper::instance()->loadDataConfig(QStringLiteral("orders"), QString(), columns);
    // An empty group takes all groups in order: 5 from Orders, none from Empty and 1 from Other; a
    // second call adds 6 more rather than replacing.
    ASSERT_EQ(columns.size(), 6);
    EXPECT_EQ(columns.last().name, QStringLiteral("Other"));
    AppHelper::instance()->loadDataConfig(QStringLiteral("orders"), QString(), columns);
    EXPECT_EQ(columns.size(), 12);
}

TEST_F(LoadDataConfigTest, OutcomesAndTheirWarnings) {
    const struct {
        const char* table;
        const char* group;
        int columns;
        const char* warning; // nullptr: no warning at all
    } cases[] = {
        {"orders", "EMPTY", 0, nullptr},
        {"orders", "missing", 0, "No finding the specified columns from XML"},
        {"bare", "", 0, "No finding the specified columns from XML"},
        {"absent", "", 0, "UI配置文件不存在:"},
        {"broken", "", 0, "Parse error occur when parse xml file"},
    };
    // "EMPTY" matches the childless group and yields nothing with no warning; an unknown group or
    // a file without groups warns that nothing was found; a missing file and unclosed XML each
    // give their own warning. The no-warning case requires that no captured line contains "WARN".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        LogCapture::clear();
        EXPECT_EQ(load(QLatin1String(c.table), QLatin1String(c.group)).size(), c.columns);
        if (c.warning)
            EXPECT_TRUE(LogCapture::contains(QString::fromUtf8(c.warning)));
        else
            EXPECT_FALSE(LogCapture::contains(QStringLiteral("WARN")));
    }
}

} // namespace
