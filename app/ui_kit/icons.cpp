/*
 * Turns a bundled SVG into a QIcon of one colour. appIcon() picks the resource path and hands it
 * to an engine, which renders on demand at the physical pixel size and shares results between
 * icons through QPixmapCache. The engine holds just the path and the colour, so cloning it is
 * cheap.
 */
#include "ui_kit/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace koravel {

namespace {

QString resourcePath(const QString& name, IconStyle style)
{
    const QString folder = style == IconStyle::Filled ? QStringLiteral("filled") : QStringLiteral("outlined");
    return QStringLiteral(":/icons/%1/%2.svg").arg(folder, name);
}

// Renders the SVG once per (path, size, colour) and keeps the result in Qt's pixmap cache: icons are
// redrawn on every hover and scroll.
class TintedSvgIconEngine : public QIconEngine {
public:
    TintedSvgIconEngine(QString path, QColor color) : _path(std::move(path)), _color(std::move(color)) { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Rendering is done in physical pixels: 20x20 at scale 1.5 gives a 30x30 pixmap, which the
        // ratio set below shows again as 20x20.
        const QSize physical = size * scale;
        if (physical.isEmpty()) return QPixmap();
        const QColor color = mode == QIcon::Disabled ? disabledColor() : _color;
        // The key holds everything that changes the pixels, alpha included, so the disabled
        // variant gets its own entry. The scale is left out: 20x20 at 2.0 and 40x40 at 1.0 share
        // one.
        const QString key = QStringLiteral("koravel-icon:%1:%2x%3:%4")
                                .arg(_path)
                                .arg(physical.width())
                                .arg(physical.height())
                                .arg(color.rgba());
        QPixmap pm;
        if (!QPixmapCache::find(key, &pm)) {
            pm = render(physical, color);
            QPixmapCache::insert(key, pm);
        }
        // Set after the insert, on this copy, so the cached pixmap stays free of any one caller's
        // scale.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QIconEngine* clone() const override { return new TintedSvgIconEngine(_path, _color); }
    QString key() const override { return QStringLiteral("koravel-tinted-svg"); }

private:
    QColor disabledColor() const
    {
        QColor c = _color;
        // Scales the colour's own alpha: 1.0 becomes 0.38 and 0.5 becomes 0.19.
        c.setAlphaF(c.alphaF() * 0.38f);
        return c;
    }

    QPixmap render(const QSize& size, const QColor& color) const
    {
        QPixmap pm(size);
        // A new pixmap has undefined content, and the tint below relies on alpha being zero
        // wherever the SVG draws nothing.
        pm.fill(Qt::transparent);
        QSvgRenderer renderer(_path);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        // The SVGs are drawn in black: keep their coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), color);
        return pm;
    }

    QString _path;
    QColor _color;
};

}  // namespace

bool hasAppIcon(const QString& name)
{
    return QFile::exists(resourcePath(name, IconStyle::Outlined)) ||
        QFile::exists(resourcePath(name, IconStyle::Filled));
}

QIcon appIcon(const QString& name, const QColor& color, IconStyle style)
{
    QString path = resourcePath(name, style);
    // The fallback goes from filled to outlined only.
    if (!QFile::exists(path)) path = resourcePath(name, IconStyle::Outlined);
    if (!QFile::exists(path)) return QIcon();
    // QIcon takes ownership of the engine.
    return QIcon(new TintedSvgIconEngine(path, color));
}

}  // namespace koravel
