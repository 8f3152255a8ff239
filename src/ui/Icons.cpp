/*
 * Serves every icon by identifier. Bundled SVG drawings are read once from compiled-in resources,
 * their "currentColor" placeholder is replaced by the requested colour, and a custom icon engine
 * draws them in a normal, checked or disabled colour chosen per mode and state. When the source is
 * set to theme and a desktop icon theme has the mapped freedesktop name, the theme icon is
 * returned instead. Unknown identifiers log a warning and fall back to the question-mark drawing.
 * Rasterised pixmaps are shared through the global QPixmapCache, keyed by identifier, pixel size
 * and colour.
 */
#include "ui/Icons.h"

#include "ui/Theme.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtGlobal>

#include <optional>

// Resources of a static library must be registered by hand.
static void initUiResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-scope function,
    // which svgSource calls lazily on first use.
    Q_INIT_RESOURCE(quillon_ui);
}

namespace quillon::ui {

namespace {

// This setting is process-wide and is read each time an icon is made. Changing it affects only
// icons made afterwards; existing QIcons keep their engine.
IconSource currentSource = IconSource::bundled;

// knownIdentifier substitutes this for any identifier without a bundled drawing. If it had no
// drawing either, the resulting icon would report isNull.
const QString fallbackIdentifier = QStringLiteral("questionmark.circle.fill");

// Identifier -> freedesktop icon name.
const QHash<QString, QString>& themeNames() {
    // A function-local static, built once on first call. It also feeds iconIdentifiers, and
    // several identifiers may map to the same theme name.
    static const QHash<QString, QString> names = {
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
        {QStringLiteral("checklist"), QStringLiteral("checkbox-checked")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("book.closed"), QStringLiteral("accessories-dictionary")},
        {QStringLiteral("book"), QStringLiteral("accessories-dictionary")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("edit-undo")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("emblem-important")},
        {QStringLiteral("list.bullet"), QStringLiteral("format-list-unordered")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        {QStringLiteral("arrow.uturn.backward.square"), QStringLiteral("edit-undo")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("rectangle.and.text.magnifyingglass"), QStringLiteral("system-search")},
        {QStringLiteral("puzzlepiece.extension.fill"), QStringLiteral("application-x-addon")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("circle.dashed"), QStringLiteral("emblem-synchronizing")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("go-down")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("view-paged")},
        {QStringLiteral("sparkles"), QStringLiteral("starred")},
        {QStringLiteral("lightbulb"), QStringLiteral("help-hint")},
        {QStringLiteral("arrow.down.app"), QStringLiteral("system-software-install")},
        {QStringLiteral("moon.zzz"), QStringLiteral("weather-clear-night")},
        {QStringLiteral("moon.zzz.fill"), QStringLiteral("weather-clear-night")},
        {QStringLiteral("xmark.circle"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("dialog-error")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("applications-engineering")},
        {QStringLiteral("tag.fill"), QStringLiteral("tag")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("view-dual")},
        {QStringLiteral("sidebar.left"), QStringLiteral("view-sidebar")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-x-generic")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("help-about")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("mail-mark-important")},
        {QStringLiteral("envelope.fill"), QStringLiteral("mail-send")},
        {QStringLiteral("doc.fill"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("document-new")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("pan-down")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("utilities-system-monitor")},
    };
    return names;
}

QString resourcePath(const QString& identifier) {
    // For example, "trash" becomes ":/quillon/icons/trash.svg"; an identifier containing a slash,
    // such as "app/quillon", points into a subfolder.
    return QStringLiteral(":/quillon/icons/%1.svg").arg(identifier);
}

// The drawing's source, with "currentColor" still in it; empty if unknown.
QByteArray svgSource(const QString& identifier) {
    // Misses are cached too, as empty arrays, so each unknown identifier is looked up in the
    // resources only once.
    static QHash<QString, QByteArray> cache;
    // The initialiser of a static local runs once, so resources are registered before the first
    // file read and never again.
    static const bool registered = [] {
        initUiResources();
        return true;
    }();
    Q_UNUSED(registered);
    auto it = cache.constFind(identifier);
    if (it != cache.constEnd())
        return *it;
    QFile file(resourcePath(identifier));
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    cache.insert(identifier, data);
    return data;
}

QString knownIdentifier(const QString& identifier) {
    if (!svgSource(identifier).isEmpty())
        return identifier;
    // Warns on every request for an unknown identifier; the cache saves only the file lookup, not
    // the warning.
    qWarning("quillon: no icon for \"%s\"", qPrintable(identifier));
    return fallbackIdentifier;
}

void renderTinted(QPainter* painter, const QRectF& rect, const QByteArray& svg, const QColor& color) {
    QByteArray tinted = svg;
    // Each placeholder becomes #rrggbb. Alpha cannot be expressed this way, so it is applied
    // through painter opacity below.
    tinted.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(tinted);
    // save and restore keep the antialiasing hint and the opacity change from leaking into the
    // caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Multiplies instead of setting, so opacity the caller already applied is kept: painter
    // opacity 0.5 with colour alpha 0.4 draws at 0.2.
    painter->setOpacity(painter->opacity() * color.alphaF());
    renderer.render(painter, rect);
    painter->restore();
}

// Draws a bundled icon in the colour of the mode and state asked for, at any
// size, so it stays sharp on scaled screens.
class TintedSvgIconEngine : public QIconEngine {
public:
    TintedSvgIconEngine(QString identifier, QColor normal, QColor checked, QColor disabled)
        : identifier_(std::move(identifier))
        , svg_(svgSource(identifier_))
        , normal_(normal)
        , checked_(checked)
        , disabled_(disabled) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        renderTinted(painter, rect, svg_, colorFor(mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const QColor color = colorFor(mode, state);
        // Logical size times scale: a 16×16 request at scale 2.0 renders a 32×32 pixmap.
        const QSize pixels = size * scale;
        // The key includes the colour with alpha, so the same drawing in different tints or alphas
        // never shares a cached pixmap.
        const QString key = QStringLiteral("quillon-icon:%1:%2x%3:%4")
                                .arg(identifier_)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(color.name(QColor::HexArgb));
        QPixmap pm;
        if (!QPixmapCache::find(key, &pm)) {
            pm = QPixmap(pixels);
            pm.fill(Qt::transparent);
            QPainter painter(&pm);
            renderTinted(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)), svg_, color);
            painter.end();
            QPixmapCache::insert(key, pm);
        }
        // Set on the returned copy so the pixmap reports its logical size, not its pixel size, to
        // whoever paints it.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    // Any requested size is honoured, since the vector drawing scales to fit.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("QuillonTintedSvg"); }
    // True when no drawing was found, for example for appIcon's identifier if its resource were
    // missing.
    bool isNull() override { return svg_.isEmpty(); }

private:
    QColor colorFor(QIcon::Mode mode, QIcon::State state) const {
        // Disabled takes precedence over state: a checked, disabled icon uses the disabled colour.
        if (mode == QIcon::Disabled)
            return disabled_;
        return state == QIcon::On ? checked_ : normal_;
    }

    QString identifier_;
    QByteArray svg_;
    QColor normal_;
    QColor checked_;
    QColor disabled_;
};

QColor faded(QColor color) {
    // Keeps 40% of the existing alpha: an opaque colour ends at alpha 0.4, a half-transparent one
    // at 0.2.
    color.setAlphaF(color.alphaF() * 0.4f);
    return color;
}

QIcon bundled(const QString& identifier, const QColor& normal, const QColor& checked,
              const QColor& disabled) {
    // The identifier is resolved before the engine is built. For an unknown name, the engine and
    // its cache keys use the fallback's identifier.
    return QIcon(new TintedSvgIconEngine(knownIdentifier(identifier), normal, checked, disabled));
}

std::optional<QIcon> fromThemeIfWanted(const QString& identifier) {
    // The theme path needs both the theme setting and a named desktop icon theme; otherwise the
    // bundled drawing is used.
    if (currentSource != IconSource::theme || QIcon::themeName().isEmpty())
        return std::nullopt;
    const QString name = themeNames().value(identifier);
    // An identifier missing from the table, or whose mapped name the theme lacks, falls back to
    // the bundled drawing.
    if (name.isEmpty() || !QIcon::hasThemeIcon(name))
        return std::nullopt;
    return QIcon::fromTheme(name);
}

} // namespace

void setIconSource(IconSource source) {
    currentSource = source;
}
IconSource iconSource() {
    return currentSource;
}

QIcon icon(const QString& identifier) {
    if (auto themed = fromThemeIfWanted(identifier))
        return *themed;
    return bundled(identifier, theme::primaryText(), theme::primaryText(), theme::tertiaryText());
}

QIcon tintedIcon(const QString& identifier, const QColor& color) {
    return tintedIcon(identifier, color, color);
}

QIcon tintedIcon(const QString& identifier, const QColor& color, const QColor& checkedColor) {
    // The disabled colour is always derived from the normal colour and is never passed in.
    return bundled(identifier, color, checkedColor, faded(color));
}

QPixmap iconPixmap(const QString& identifier, int size, const QColor& color, qreal devicePixelRatio) {
    // Always the bundled drawing, even when the theme source is set, because tintedIcon never
    // consults the theme.
    return tintedIcon(identifier, color).pixmap(QSize(size, size), devicePixelRatio);
}

QIcon appIcon() {
    // Full colour: the drawing has no "currentColor" to replace.
    const QString id = QStringLiteral("app/quillon");
    // Skips knownIdentifier, so a missing drawing gives a null icon with no warning and no
    // fallback; the three colours only matter if the drawing contains the placeholder.
    return QIcon(new TintedSvgIconEngine(id, Qt::black, Qt::black, Qt::black));
}

QStringList iconIdentifiers() {
    // The list comes from the theme-name table, not from the resources, so a bundled drawing
    // missing from the table is not listed. Sorting gives a stable order.
    QStringList ids = themeNames().keys();
    ids.sort();
    return ids;
}

bool hasIcon(const QString& identifier) {
    // Loads and caches the drawing as a side effect but, unlike icon(), never warns.
    return !svgSource(identifier).isEmpty();
}

QString themeIconName(const QString& identifier) {
    return themeNames().value(identifier);
}

} // namespace quillon::ui
