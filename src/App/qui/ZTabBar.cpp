/*
 * Keeps, beside the tabs, two parallel vectors indexed like the tabs: the device context each tab
 * shows and its type, where type 1 marks a device tab. Tab sizes come from the two scale factors
 * and from the caption width, which is found by letting the style paint the label onto a probe
 * device that records the font it used. The one TabButtons strip follows the current tab through
 * the currentChanged connection and is left off device tabs. Painting adds device status on device
 * tabs, left presses and moves go to the main window first, and dropped URLs become open-file
 * requests.
 */
#include "qui/ZTabBar.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "qui/MainWindowAccess.h"
#include "qui/control/TabButtons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QReadLocker>
#include <QStyleOptionTab>
#include <QUrl>

ZTabBar::ZTabBar(QWidget* parent) : QTabBar(parent) {
    // Direct, so the strip is moved within the emit of currentChanged, before that emit returns.
    connect(this, &QTabBar::currentChanged, this, &ZTabBar::addTabButtons, Qt::DirectConnection);
}

ZTabBar::~ZTabBar() = default;

namespace {

// Negative indexes are dropped. An index past the end fills the gap with default values (null
// contexts, type 0): with size 2 and index 4, entries 2 and 3 are defaults and the value lands at
// 4.
template <typename T> void insertAt(QVector<T>& list, int index, T value) {
    if (index < 0)
        return;
    if (index < list.size()) {
        list.insert(index, value);
        return;
    }
    list.resize(index);
    list.append(value);
}

} // namespace

void ZTabBar::insertTabContext(int index, DeviceContext* context) {
    insertAt(m_tabContexts, index, context);
}

void ZTabBar::insertTabType(int index, int type) {
    insertAt(m_tabTypes, index, type);
}

void ZTabBar::removeTabContext(int index) {
    if (index < 0 || index >= m_tabContexts.size()) {
        QLOG_WARN() << "ZTabBar::removeTabContext: no tab context at" << index;
        return;
    }
    m_tabContexts.remove(index);
}

void ZTabBar::removeTabInfo(int index) {
    // Removes only when both vectors hold the index, so a mismatch leaves both unchanged instead
    // of shifting one against the other.
    if (index < 0 || index >= m_tabTypes.size() || index >= m_tabContexts.size()) {
        QLOG_WARN() << "ZTabBar::removeTabInfo: no tab entries at" << index;
        return;
    }
    m_tabTypes.remove(index);
    m_tabContexts.remove(index);
}

// With types [0, 1, 0, 1] and type 1: preferred 3 gives 3, preferred 2 gives 1 (the first match),
// and preferred 5 gives -1 without searching.
int ZTabBar::indexOfTabType(int preferredIndex, int type) const {
    if (preferredIndex < 0 || preferredIndex >= m_tabTypes.size())
        return -1;
    if (m_tabTypes.at(preferredIndex) == type)
        return preferredIndex;
    return m_tabTypes.indexOf(type);
}

int ZTabBar::tabType(int index) const {
    return index >= 0 && index < m_tabTypes.size() ? m_tabTypes.at(index) : 0;
}

void ZTabBar::addTabButtons(int index) {
    DeviceContext* device = RunEnv::currentDevice;
    if (!device || !device->productInfo)
        return;
    {
        // The product data is read under its shared lock, and the scope releases it before any
        // widget work.
        QReadLocker lock(&ProductInfo::dataLock());
        if (!device->productInfo->enableTabButtons)
            return;
    }
    QLOG_DEBUG() << "Bar:: addTabButtons check - index:" << index
                 << ", curMovedTab:" << m_curMovedTab << ", type :" << tabType(index);
    // When the strip already sits on this index there is nothing to do; removeTabButtons resets
    // the index to -1 so a later call attaches again.
    if (index == m_curMovedTab || index < 0)
        return;
    const int old = m_curMovedTab;
    // The index is taken before the type check, so a device tab also counts as current while it
    // gets no strip.
    m_curMovedTab = index;
    if (old >= 0 && old < count()) {
        QLOG_ERROR() << old;
        setTabButton(old, QTabBar::RightSide, nullptr);
    }
    if (tabType(index) == 1)
        return;
    // Made once with the bar as parent and reused for every page tab.
    if (!m_tabButtons)
        m_tabButtons = new TabButtons(this);
    QLOG_DEBUG() << "Bar:: addTabButtons  set " << index << "," << m_curMovedTab << ", type"
                 << tabType(index);
    setTabButton(index, QTabBar::RightSide, m_tabButtons);
    m_tabButtons->show();
}

void ZTabBar::removeTabButtons() {
    if (m_curMovedTab < 0 || !m_tabButtons)
        return;
    const int old = m_curMovedTab;
    m_curMovedTab = -1;
    if (old < count())
        setTabButton(old, QTabBar::RightSide, nullptr);
    m_tabButtons->hide();
}

QSize ZTabBar::tabSizeHint(int index) const {
    // Height is 60 scaled by u/s, so u = 1.5 and s = 1 give 90. A page tab with text 40 wide is
    // 80·1.5 + 40 + strip width; a device tab is 150/s + text, without the u factor.
    const double u = m_uiScaleFactor;
    const double s = m_scaleFactor;
    const bool deviceTab = index >= 0 && index < m_tabTypes.size() && m_tabTypes.at(index) == 1;
    QString text = tabText(index);
    // An untitled device tab is sized for the localized default caption.
    if (deviceTab && text.isEmpty())
        text = LangHelper::getUIString(QStringLiteral("i18n_myDevice"), QStringLiteral("我的设备"));
    const int textWidth = QFontMetrics(font()).size(0, text).width();
    // Only the tab that holds the strip reserves the strip's width.
    const int buttonsWidth =
        index == m_curMovedTab && m_curMovedTab >= 0 && m_tabButtons ? m_tabButtons->width() : 0;
    const int height = int(60 * u / s);
    const int width =
        deviceTab ? int(150 / s + textWidth) : int(80 * u / s + textWidth + buttonsWidth);
    // The width never falls below what the style needs for the caption; page tabs add the strip on
    // top of it.
    return QSize(qMax(width, captionWidth(index) + (deviceTab ? 0 : buttonsWidth)), height);
}

int ZTabBar::captionWidth(int index) const {
    // The style sheet draws captions in a font of its own (larger on big screens, bold on the
    // current tab) that the style does not count when it sizes a tab, so the caption is
    // measured in the font the style actually draws it with, in the wider of the current and
    // the plain state (a tab keeps its width when the selection moves), plus the style's
    // padding, margins and border around it.
    QStyleOptionTab option;
    initStyleOption(&option, index);
    option.text = tabText(index);
    // A wide rectangle keeps the style from eliding or clipping the caption while it is measured;
    // the height stays at least 1 even before the bar has been laid out.
    option.rect = QRect(0, 0, 4096, qMax(height(), 1));
    int textWidth = 0;
    for (const bool current : {false, true}) {
        option.state.setFlag(QStyle::State_Selected, current);
        const QFont drawn = drawnCaptionFont(option);
        textWidth = qMax(textWidth, QFontMetrics(drawn, this).size(0, option.text).width());
    }
    // With the text cleared, sizeFromContents adds only the style's padding, margins and border
    // around a box one tab space wide and one line high. The measured caption width is added
    // afterwards.
    option.text.clear();
    const QSize box{style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this),
                    fontMetrics().height()};
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, box, this).width() + textWidth;
}

namespace {

/// Paints nothing; keeps the font of the last text drawn.
class FontProbeEngine : public QPaintEngine {
public:
    FontProbeEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        font = item.font();
        seen = true;
    }
    Type type() const override { return QPaintEngine::User; }

    QFont font;
    bool seen = false;
};

class FontProbe : public QPaintDevice {
public:
    explicit FontProbe(const QWidget* like) : m_like(like) {}
    QPaintEngine* paintEngine() const override { return &engine; }

    mutable FontProbeEngine engine;

protected:
    // The widget's logical DPI is reported, so point sizes resolve to the same pixel sizes as on
    // the bar. The size in millimetres follows from 4096 pixels at that DPI: 96 dpi gives
    // 4096·254/960 = 1083.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4096;
        case PdmWidthMM:
        case PdmHeightMM:
            return 4096 * 254 / (10 * m_like->logicalDpiX());
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_like->logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_like->logicalDpiY();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget* m_like;
};

} // namespace

QFont ZTabBar::drawnCaptionFont(const QStyleOptionTab& option) const {
    // The painter starts from the bar's font, so a style that sets no font of its own leaves that
    // font recorded. Ending the painter's scope finishes painting before the engine is read.
    FontProbe probe{this};
    {
        QPainter painter(&probe);
        painter.setFont(font());
        style()->drawControl(QStyle::CE_TabBarTabLabel, &option, &painter, this);
    }
    // When no text was drawn, as with an empty caption, the bar's own font is returned.
    return probe.engine.seen ? probe.engine.font : font();
}

void ZTabBar::paintEvent(QPaintEvent* event) {
    // Status icons are drawn after the base painting, on top of the tabs. The loop stops at
    // whichever is shorter, the tab count or the context list.
    QTabBar::paintEvent(event);
    QPainter painter(this);
    for (int i = 0; i < count() && i < m_tabContexts.size(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        DeviceContext* context = m_tabContexts.at(i);
        if (context && context->logic && tabType(i) == 1)
            context->logic->statusIcon(QStyle::CE_TabBarTab, &option, &painter, this, QVariant(i));
    }
}

void ZTabBar::mousePressEvent(QMouseEvent* event) {
    // Left presses reach the main window first and are then still handled by the base class, so
    // the tab is still selected.
    if (event->button() == Qt::LeftButton)
        mainwindowaccess::forwardMouseEvent(event);
    QTabBar::mousePressEvent(event);
}

void ZTabBar::mouseMoveEvent(QMouseEvent* event) {
    // With the main window the move drags it, never a tab.
    if (!mainwindowaccess::forwardMouseEvent(event))
        QTabBar::mouseMoveEvent(event);
}

void ZTabBar::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZTabBar::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Each dropped URL emits its own request, all with the tab under the drop point (-1 when there
    // is none). A non-file URL gives an empty path.
    for (const QUrl& url : event->mimeData()->urls()) {
        emit openFileRequest(url.toLocalFile(), tabAt(event->pos()));
        event->acceptProposedAction();
    }
}
