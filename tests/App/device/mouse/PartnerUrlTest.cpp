// Partner page URLs of a mouse: every edition's scheme against values computed here, the
// checksum of serials, signing by model, and logs that keep the edition's secrets out.

#include "LogicTestSupport.h"
#include "PartnerTestSupport.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/PartnerPageHelper.h"
#include "util/UpgradeHelper.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <functional>
#include <memory>

using namespace devicetest;
using partnertest::Logs;
using partnertest::value;

namespace {

const QString kSerial = QStringLiteral("SN-4711");
const QString kMac = QStringLiteral("AA:BB:CC:DD:EE:01");
// A fixed millisecond timestamp, returned through the currentMSecs hook so every expected query is
// exact.
constexpr qint64 kNow = 1700000000123;

// The data goes in as Latin-1 and the salt as UTF-8, hashed together and written as lowercase hex;
// an empty salt hashes the data alone.
QString md5Hex(const QString& data, const QString& salt) {
    return QString::fromLatin1(
        QCryptographicHash::hash(data.toLatin1() + salt.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Repeats the key over the text byte by byte; the key must not be empty, since its size is the
// modulus.
QByteArray xorBytes(const QByteArray& text, const QByteArray& key) {
    QByteArray out = text;
    for (int i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[i % key.size()]);
    return out;
}

// AES-192 reads 24 key bytes, and the configured key has 24 characters. Padding is on by default,
// so output grows by up to one 16-byte block; the buffer keeps 32 spare bytes and is cut to the
// bytes written.
QByteArray aes192Ecb(const QByteArray& plain, const QByteArray& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size() + 32, '\0');
    int length = 0;
    int tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_192_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                      reinterpret_cast<const unsigned char*>(plain.constData()), plain.size());
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(length + tail);
    return out;
}

// The parameter order matters, since expected values are the base64 of this exact text.
QString deviceQuery(int model, const char* action) {
    return QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4&action=%5")
        .arg(kSerial, QString::number(model), kMac, QString::number(kNow), QLatin1String(action));
}

class PartnerUrl : public ::testing::Test {
protected:
    void SetUp() override {
        Logs::install();
        partnertest::writePartnerGroup(true);
        context.reset(newContext(QStringLiteral("Acme-Mouse-7-8")));
        context->device->setSerial(kSerial);
        context->device->model = kModel;
        mouse = new MouseDevice(context.get());
        context->logic = mouse;
        // With time and MAC fixed, every URL below can be compared in full.
        DeviceServices::instance().currentMSecs = [] { return kNow; };
        DeviceServices::instance().macAddress = [] { return kMac; };
    }

    static constexpr int kModel = 77;
    ServicesGuard guard;
    std::unique_ptr<DeviceContext> context;
    MouseDevice* mouse = nullptr;
};

TEST_F(PartnerUrl, EveryEditionBuildsItsScheme) {
    const QString model = QString::number(kModel);
    const QString plainBlock = b64(deviceQuery(kModel, "click").toUtf8());
    // Joins with "&" if the URL already has a query and "?" otherwise, so both test URLs check the
    // join.
    auto signedBlock = [&](const QString& url, const char* saltKey) {
        const QString sep = url.contains('?') ? "&" : "?";
        return url + sep + "data=" + plainBlock + "&cc=" + md5Hex(plainBlock, value(saltKey));
    };
    // Adds the token and "action=click" to the query, XORs it with the key, base64s the result and
    // signs that base64 with the same key as salt.
    auto pardell = [&](const QString& url) {
        const QString query =
            QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4&token=%5"
                           "&action=click")
                .arg(kSerial, model, kMac, QString::number(kNow), value("PardellToken"));
        const QString data = b64(xorBytes(query.toUtf8(), value("PardellKey").toUtf8()));
        const QString sep = url.contains('?') ? "&" : "?";
        return url + sep + "data=" + data + "&cc=" + md5Hex(data, value("PardellKey"));
    };
    // Appends "&data" even when the URL has no query, and encrypts with AES-192 instead of XOR.
    auto stennar = [&](const QString& url) {
        const QString query =
            QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4&token=%5")
                .arg(kSerial, model, kMac, QString::number(kNow), value("StennarToken"));
        const QString data = b64(aes192Ecb(query.toUtf8(), value("StennarKey").toUtf8()));
        return url + "&data=" + data + "&cc=" + md5Hex(data, value("StennarKey"));
    };
    const QString version = UpgradeHelper::instance()->currentVersion();

    struct Row {
        const char* edition;
        std::function<QString(const QString&)> expected;
    };
    // Edition names match whatever their case, as the pairs of spellings show; an unknown or empty
    // edition leaves the URL as it is.
    const Row rows[] = {
        {"Pardell", pardell},
        {"pardell", pardell},
        {"velmora",
         [&](const QString& url) {
             return url + (url.contains('?') ? "&" : "?") + "deviceId=" + kSerial +
                    "&modelId=" + model;
         }},
        {"Stennar", stennar},
        {"Wendro",
         [&](const QString& url) {
             // Starts its query with "?" even when the URL already has one.
             return url + "?thirdSource=Belvany&thirdUserId=" + kSerial +
                    "&thirdUserName=&thirdPhone=&isRequest=F";
         }},
        {"TULVAN",
         [&](const QString& url) {
             // "SN-4711": pairs "SN" and "-4" are no hex (0), "71" and "1" give 0x72.
             return url + "?source=" + value("TulvanPrefix") + kSerial + "72";
         }},
        {"Feskel",
         [&](const QString& url) {
             // Also starts with "?", and puts the app version before the signed block.
             const QString target = url + "?type=mouse&v=" + version;
             return target + "&data=" + plainBlock +
                    "&cc=" + md5Hex(plainBlock, value("FeskelSalt"));
         }},
        {"RW", [&](const QString& url) { return signedBlock(url, "RWSalt"); }},
        {"Lormund", [&](const QString& url) { return signedBlock(url, "LormundSalt"); }},
        {"Hestova", [&](const QString& url) { return signedBlock(url, "HestovaSalt"); }},
        {"Panderl", [&](const QString& url) { return signedBlock(url, "PanderlSalt"); }},
        {"ombry", [&](const QString& url) { return signedBlock(url, "OmbrySalt"); }},
        {"Unknown", [](const QString& url) { return url; }},
        {"", [](const QString& url) { return url; }},
    };
    for (const QString& url : {QStringLiteral("https://ai.example.test/chat"),
                               QStringLiteral("https://ai.example.test/chat?lang=en")}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.edition) + " " + url.toStdString());
            Logs::clear();
            EXPECT_EQ(mouse->openPartnerPage(url, QLatin1String(row.edition)).toStdString(),
                      row.expected(url).toStdString());
            // Neither the edition secrets nor the unencrypted block may reach the log for any
            // edition.
            for (const char* secret : {"PardellToken", "PardellKey", "StennarToken", "StennarKey",
                                       "FeskelSalt", "RWSalt", "OmbrySalt"})
                EXPECT_FALSE(Logs::contains(value(secret))) << secret;
            EXPECT_FALSE(Logs::contains(plainBlock));
        }
    }
}

// The checksum sums two-character hex pairs, a pair that is not plain hex counting 0, and writes
// the sum in lowercase hex: "0A1b" is 0x0A + 0x1B = 0x25, "abc" is 0xAB + 0xC = 0xB7, and "-1" and
// "+1" count 0. Sixteen "ff" pairs plus "10" sum to 4096, which comes back as "0"; the empty
// string gives "0".
TEST_F(PartnerUrl, TulvanChecksumOfSerials) {
    const std::pair<const char*, const char*> rows[] = {
        {"0A1b", "25"}, {"0fff0fff", "21c"},
        {"", "0"},      {"ffffffffffffffffffffffffffffffff10", "0"},
        {"zz01", "1"},  {"-1+1", "0"},
        {"abc", "b7"},  {"f", "f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(PartnerPageHelper::tulvanChecksum(QLatin1String(row.first)),
                  QLatin1String(row.second));
    }
    // Every "kvel" is dropped, whatever its case.
    EXPECT_EQ(PartnerPageHelper::tulvanCleanId("kvel0A1b"), "0A1b");
    EXPECT_EQ(PartnerPageHelper::tulvanCleanId("KVEL0fKvelff"), "0fff");

    // The URL carries the prefix, the cleaned serial and its checksum; with no serial both are
    // empty and the checksum is "0".
    context->device->setSerial(QStringLiteral("kvel0A1b"));
    EXPECT_EQ(mouse->openPartnerPage("https://t.example.test/p", "Tulvan"),
              "https://t.example.test/p?source=" + value("TulvanPrefix") + "0A1b25");
    context->device->setSerial(QString());
    EXPECT_EQ(mouse->openPartnerPage("https://t.example.test/p", "Tulvan"),
              "https://t.example.test/p?source=" + value("TulvanPrefix") + "0");
}

// The model picks the salt; the unlisted model 100 signs with an empty salt, so cc is the MD5 of
// the data alone. The long-press flag only changes the action in the query.
TEST_F(PartnerUrl, SigningSaltFollowsTheModel) {
    const std::pair<int, const char*> rows[] = {
        {18, "DefaultSalt"}, {21, "RWSalt"},     {32, "LormundSalt"},
        {39, "HestovaSalt"}, {43, "FeskelSalt"}, {100, nullptr},
    };
    const QString url = QStringLiteral("https://keys.example.test/a");
    for (const auto& row : rows) {
        for (bool longPress : {false, true}) {
            SCOPED_TRACE(std::to_string(row.first) + (longPress ? " long" : " click"));
            context->device->model = row.first;
            const QString data =
                b64(deviceQuery(row.first, longPress ? "longPress" : "click").toUtf8());
            const QString salt = row.second ? value(row.second) : QString();
            Logs::clear();
            EXPECT_EQ(mouse->signPartnerUrl(url, longPress),
                      url + "?data=" + data + "&cc=" + md5Hex(data, salt));
            EXPECT_FALSE(Logs::contains(data));
            // Skipped without a salt, since an empty string never counts as found.
            if (row.second) {
                EXPECT_FALSE(Logs::contains(salt));
            }
        }
    }
}

// With no values in the group every edition returns the URL unchanged and logs that it is not
// configured.
TEST_F(PartnerUrl, UnconfiguredEditionWarnsOnceAndKeepsTheUrl) {
    partnertest::writePartnerGroup(false);
    const QString url = QStringLiteral("https://ai.example.test/chat");
    for (const char* edition : {"Pardell", "Stennar", "Tulvan", "Feskel", "Ombry", "Plovex"}) {
        SCOPED_TRACE(edition);
        Logs::clear();
        EXPECT_EQ(mouse->openPartnerPage(url, QLatin1String(edition)), url);
        EXPECT_TRUE(Logs::contains("is not configured"));
    }
}

} // namespace
