#include "DeviceQueryFixture.h"

#include <QJsonArray>

namespace {

using devicequerytest::decoded;
using devicequerytest::writePng;

class DeviceImages : public DeviceQueryFixture {
protected:
    void SetUp() override {
        DeviceQueryFixture::SetUp();
        ASSERT_TRUE(m_outside.isValid());
        ASSERT_TRUE(writePng(pathOf(QStringLiteral("a.png")), 4, 3));
        ASSERT_TRUE(writePng(pathOf(QStringLiteral("B.PNG")), 6, 5));
        ASSERT_TRUE(writePng(pathOf(QStringLiteral(".hidden.png")), 2, 2));
        ASSERT_TRUE(writePng(pathOf(QStringLiteral(" b.png")), 1, 1));
        ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("sub")));
        ASSERT_TRUE(writePng(pathOf(QStringLiteral("sub/c.png")), 3, 3));
        ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("x.png")));
        QFile text(pathOf(QStringLiteral("readme.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.close();
        ASSERT_TRUE(writePng(m_outside.filePath(QStringLiteral("secret.png")), 2, 2));
        ASSERT_TRUE(QFile::link(m_outside.filePath(QStringLiteral("secret.png")),
                                pathOf(QStringLiteral("out.png"))));
    }

    /// The entries of a "device/getImage" answer by name.
    QMap<QString, QString> images(const QString& names) {
        const RestfulResult result =
            call(QStringLiteral("device/getImage"), {{QStringLiteral("imageListName"), names}});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("执行成功"));
        QMap<QString, QString> out;
        for (const QJsonValue& entry :
             dataObject(result).value(QStringLiteral("imageArray")).toArray())
            out.insert(entry[QStringLiteral("imageName")].toString(),
                       entry[QStringLiteral("imageData")].toString());
        return out;
    }

    QString outsideFolder() const { return m_outside.path(); }

private:
    QTemporaryDir m_outside;
};

TEST_F(DeviceImages, ListsThePngFilesOfTheFolderInFileSystemOrder) {
    useDevice();
    // The order the file system gives, as the query must keep it.
    QStringList expected;
    for (const QString& name : QDir(folder()).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (name == QLatin1String("a.png") || name == QLatin1String("B.PNG") ||
            name == QLatin1String(" b.png"))
            expected << name;
    }
    const RestfulResult result = call(QStringLiteral("device/getImageList"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("执行成功"));
    const QJsonObject list = dataObject(result);
    EXPECT_EQ(list.value(QStringLiteral("imageListPath")).toString(), folder());
    EXPECT_EQ(list.value(QStringLiteral("imageListName")).toString(), expected.join(','));

    product.folder = outsideFolder() + QStringLiteral("/none");
    EXPECT_EQ(dataObject(call(QStringLiteral("device/getImageList")))
                  .value(QStringLiteral("imageListName"))
                  .toString(),
              QString());
}

TEST_F(DeviceImages, HandsOutRequestedPicturesInsideTheFolderOnly) {
    useDevice();
    const QMap<QString, QString> found =
        images(QStringLiteral("a.png,,B.PNG,missing.png,sub/c.png"));
    EXPECT_EQ(found.keys(), (QStringList{QStringLiteral("B.PNG"), QStringLiteral("a.png"),
                                         QStringLiteral("sub/c.png")}));
    EXPECT_EQ(decoded(found.value(QStringLiteral("a.png"))).size(), QSize(4, 3));
    EXPECT_EQ(decoded(found.value(QStringLiteral("B.PNG"))).size(), QSize(6, 5));

    struct Case {
        QString names;
        QStringList expected;
    };
    const QString outsideName = QFileInfo(outsideFolder()).fileName();
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral(","), {}},
        {QStringLiteral(" a.png"), {}},
        {QStringLiteral(" b.png"), {QStringLiteral(" b.png")}},
        {QStringLiteral("../") + outsideName + QStringLiteral("/secret.png"), {}},
        {QStringLiteral("sub/../a.png"), {}},
        {outsideFolder() + QStringLiteral("/secret.png"), {}},
        {pathOf(QStringLiteral("a.png")), {}},
        {QStringLiteral("out.png"), {}},
        {QStringLiteral("x.png"), {QStringLiteral("x.png")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(images(c.names).keys(), c.expected) << c.names.toStdString();
    EXPECT_EQ(images(QStringLiteral("x.png")).value(QStringLiteral("x.png")), QString())
        << "a folder is no picture";
    EXPECT_EQ(
        call(QStringLiteral("device/getImage"), {{QStringLiteral("imageListName"), QString()}})
            .data,
        QStringLiteral("{\"imageArray\":[]}"));
}

TEST_F(DeviceImages, ParameterChecks) {
    useDevice();
    RestfulResult result = call(QStringLiteral("device/getImage"), nullptr);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("请求没有参数"));
    result = call(QStringLiteral("device/getImage"), {{QStringLiteral("other"), 1}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("请求图片参数为空"));
    EXPECT_EQ(result.data, QString());
}

} // namespace
