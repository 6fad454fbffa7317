#pragma once

// The scripted backend on 127.0.0.1 answering by path, the data root's files, zips made with
// QZipWriter and a current device with a product record, shared by the cloud configuration
// tests.

#include "support/HttpFixture.h"
#include "support/LogCapture.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "support/DataFiles.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QtGui/private/qzipwriter_p.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace cloudtest {

using testhttp::RecordedRequest;
using testhttp::ScriptedReply;

inline QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testsupport::writeFile;

inline QJsonObject readObject(const QString& path) {
    return QJsonDocument::fromJson(readFile(path)).object();
}

/// A folder in place of a file: neither removable as a file nor writable over.
inline void blockWithFolder(const QString& path) {
    QDir().mkpath(path + QStringLiteral("/keep"));
}

/// One entry of a zip made for a test.
struct Entry {
    QString path;
    QByteArray data;
    enum Kind { File, Dir, Link } kind = File;
};

inline QByteArray makeZip(const QList<Entry>& entries) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QZipWriter writer(&buffer);
    for (const Entry& entry : entries) {
        if (entry.kind == Entry::Dir)
            writer.addDirectory(entry.path);
        else if (entry.kind == Entry::Link)
            writer.addSymLink(entry.path, QString::fromUtf8(entry.data));
        else
            writer.addFile(entry.path, entry.data);
    }
    writer.close();
    return bytes;
}

inline QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

/// A success envelope around the payload.
inline QByteArray envelope(const QJsonValue& datas) {
    return json(QJsonObject{{"resp_code", "0"}, {"resp_msg", "ok"}, {"datas", datas}});
}

/// What a report callback received, in order.
struct Reports {
    struct Report {
        int code;
        QString message;
        QString folder;
    };
    QList<Report> list;
    DeviceJsonCallback callback() {
        return [this](int code, QString message, QString folder) {
            list.append({code, message, folder});
        };
    }
};

class CloudConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance().clear();
        RunEnv::setCurrentDevice(nullptr);
        for (const char* folder : {"/Cache", "/config"})
            QDir(dataRoot() + QLatin1String(folder)).removeRecursively();
        fixture.server.setHandler([this](const RecordedRequest& request) {
            const auto it = replies.find(request.path());
            if (it != replies.end())
                return it.value()(request);
            return ScriptedReply::text("missing", 404);
        });
    }
    void TearDown() override {
        RunEnv::setCurrentDevice(nullptr);
        device.reset();
    }

    void serve(const QByteArray& path, const QByteArray& body, int status = 200) {
        replies.insert(path, [body, status](const RecordedRequest&) {
            return ScriptedReply::text(body, status);
        });
    }
    /// The API path of an endpoint.
    static QByteArray api(const char* endpoint) {
        return QByteArray("/api/api-product/") + endpoint;
    }
    int fetches(const QByteArray& path) const {
        int count = 0;
        for (const RecordedRequest& request : fixture.server.requests)
            count += request.path() == path ? 1 : 0;
        return count;
    }
    QString url(const QByteArray& path) const {
        return fixture.origin() + QString::fromLatin1(path);
    }

    /// Makes a current device whose product record has the md5, edition and proxy switch.
    ProductInfo& makeCurrentDevice() {
        device = std::make_unique<DeviceContext>();
        product = std::make_unique<ProductInfo>();
        device->productInfo = product.get();
        RunEnv::setCurrentDevice(device.get());
        return *product;
    }

    static QStringList log(const QString& text) {
        return testsupport::LogCapture::instance().matching(text);
    }
    /// Lets replies that must not come have their chance to arrive.
    static void settle(int ms = 300) {
        testsupport::waitUntil([] { return false; }, ms);
    }

    testhttp::HttpFixture fixture;
    QMap<QByteArray, std::function<ScriptedReply(const RecordedRequest&)>> replies;
    std::unique_ptr<DeviceContext> device;
    std::unique_ptr<ProductInfo> product;
};

} // namespace cloudtest
