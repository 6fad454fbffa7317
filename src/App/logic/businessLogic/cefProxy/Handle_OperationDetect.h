#pragma once

#include "RestfulResult.h"

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

/// The health checks behind one-key detection and the status list: microphone, network and
/// the two servers, with the probes tests replace. Handle_Operation registers the two queries
/// and forwards its check members here; named after it, since the log lines carry that source.
namespace Handle_OperationDetect {

using Params = QMap<QString, QVariant>;

/// What the health checks ask of the machine; tests replace each part.
struct DetectProbes {
    std::function<bool()> online;
    std::function<QString()> appServerRoot;
    std::function<QString()> transferServerRoot;
    std::function<bool()> audioServiceRunning;
    std::function<bool()> microphonePermitted;
    std::function<bool()> microphoneMuted;
    /// 0 usable, 5 its preferred format is not supported, 6 no input device.
    std::function<int()> defaultInputState;
    std::function<bool()> autoStart;
};
/// Replaces the probes; parts left empty use the machine's.
void setDetectProbes(DetectProbes probes);

using StatusMap = QMap<QString, bool>;
/// Each check leaves category and code alone when it passes; without a map it stops at its
/// first failure.
bool checkMicrophone(int& category, int& code, StatusMap* items = nullptr);
bool checkNetwrok(int& category, int& code, StatusMap* items = nullptr);
bool checkAppServerNetwrok(int& category, int& code, StatusMap* items = nullptr);
bool checkTranferOmbryChatServerNetwrok(int& category, int& code, StatusMap* items = nullptr);
/// The text of a check code; empty for a code that has none.
QString errorText(int code);
void collectStatusList(QJsonArray& list);
void appendStatusItem(QJsonArray& list, const QString& text, bool status);

RestfulResult oneKeyDetect(Params* params);
RestfulResult checkStatusList(Params* params);

} // namespace Handle_OperationDetect
