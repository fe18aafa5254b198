/*
 * Each picture is a set of painter calls in a small fixed grid, 16 x 15 for toolbar images and 32
 * x 32 for the program's icon. The painter is scaled before the shapes are drawn, so the same
 * coordinates serve every size. Toolbar images go from index to enum value to paint function, once
 * per scale, and the results are collected in one QIcon. Within a picture, later shapes cover
 * earlier ones, so the order of the calls is part of the drawing.
 */
#include "shell/ResourceImages.h"

#include <utility>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace ResourceImages {

namespace {

const QColor kOutline(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShadow(128, 128, 128);

// Most outlines lie on half coordinates: a pen 1 wide centred on 1.5 covers 1 to 2, exactly one
// pixel at normal scale, and stays crisp under antialiasing.
QPen OutlinePen(qreal width = 1.0)
{
    return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A page with a folded top-right corner, its corners given in the 16 x 15 grid.
void PaintPage(QPainter &painter, qreal left, qreal top, qreal right, qreal bottom)
{
    // For the blank page (right 12.5, top 1.5) the cut corner runs from (9.5, 1.5) to (12.5, 4.5).
    // The page must be wider and taller than the fold.
    const qreal fold = 3.0;
    painter.setPen(OutlinePen());
    painter.setBrush(kPaper);
    painter.drawPolygon(QPolygonF({QPointF(left, top), QPointF(right - fold, top),
                                   QPointF(right, top + fold), QPointF(right, bottom),
                                   QPointF(left, bottom)}));
    // The flap's two inner edges; a polyline is not filled, so the brush does not matter here.
    painter.drawPolyline(QPolygonF({QPointF(right - fold, top), QPointF(right - fold, top + fold),
                                    QPointF(right, top + fold)}));
}

void PaintBlankPage(QPainter &painter)
{
    PaintPage(painter, 3.5, 1.5, 12.5, 13.5);
}

void PaintDiskette(QPainter &painter)
{
    painter.setPen(OutlinePen());
    painter.setBrush(QColor(0, 0, 128));
    painter.drawPolygon(QPolygonF({QPointF(1.5, 1.5), QPointF(13.0, 1.5), QPointF(14.5, 3.0),
                                   QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
    // The label, with two lines of writing.
    painter.setBrush(kPaper);
    // The label starts at the diskette's own top edge, so the two outlines coincide there.
    painter.drawRect(QRectF(4.0, 1.5, 8.0, 5.5));
    painter.setPen(QPen(kShadow, 0.8));
    painter.drawLine(QPointF(5.5, 3.5), QPointF(10.5, 3.5));
    painter.drawLine(QPointF(5.5, 5.0), QPointF(10.5, 5.0));
    // The metal shutter with its window.
    painter.setPen(OutlinePen());
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRect(QRectF(4.5, 9.0, 7.0, 4.5));
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRect(QRectF(6.0, 10.0, 1.8, 2.5));
}

void PaintScissors(QPainter &painter)
{
    // Blades first, crossing above the handles.
    painter.setPen(QPen(kShadow, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 9.5), QPointF(10.5, 1.5));
    // The black blade comes second and so lies over the grey one where they cross.
    painter.setPen(QPen(kOutline, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10.5, 9.5), QPointF(5.5, 1.5));
    // The two finger rings.
    painter.setPen(QPen(QColor(0, 0, 160), 1.4));
    // Without a fill the rings stay open and show the bar behind them.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(4.5, 11.5), 2.3, 2.3);
    painter.drawEllipse(QPointF(11.5, 11.5), 2.3, 2.3);
}

void PaintTwoPages(QPainter &painter)
{
    // The rear page comes first; the front one, filled with white, then hides the part they share.
    PaintPage(painter, 1.5, 0.5, 9.5, 10.5);
    PaintPage(painter, 6.5, 4.5, 14.5, 14.5);
}

void PaintClipboardWithPage(QPainter &painter)
{
    painter.setPen(OutlinePen());
    painter.setBrush(QColor(160, 110, 50));
    painter.drawRoundedRect(QRectF(1.5, 2.5, 10.0, 11.5), 1.0, 1.0);
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRoundedRect(QRectF(4.0, 1.0, 5.0, 3.0), 0.8, 0.8);
    // PaintPage sets its own pen and brush, so the grey left from the clip does not reach the
    // page.
    PaintPage(painter, 7.0, 5.5, 14.5, 14.5);
}

void PaintPrinter(QPainter &painter)
{
    painter.setPen(OutlinePen());
    // The sheet going in at the back.
    painter.setBrush(kPaper);
    painter.drawRect(QRectF(4.0, 1.5, 8.0, 5.5));
    // The body with its paper slot and a green lamp.
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRoundedRect(QRectF(1.0, 6.5, 14.0, 5.5), 1.0, 1.0);
    painter.setBrush(QColor(0, 160, 0));
    // The lamp has no outline; the pen has to be set again before the next sheet.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(12.5, 8.5), 0.9, 0.9);
    // The printed sheet coming out at the front.
    painter.setPen(OutlinePen());
    painter.setBrush(kPaper);
    // Drawn last, from y 10.5 to 14.5, the sheet covers the lower edge of the body, which ends at
    // 12.
    painter.drawRect(QRectF(4.0, 10.5, 8.0, 4.0));
}

void PaintQuestionMark(QPainter &painter)
{
    QPainterPath hook;
    hook.moveTo(4.5, 5.0);
    // Qt counts angles counter-clockwise from the right, so the arc starts at the left, (4.5,
    // 4.75), and the negative sweep takes it clockwise over the top and right to the bottom, (8,
    // 8). The stem then continues straight down from there.
    hook.arcTo(QRectF(4.5, 1.5, 7.0, 6.5), 180.0, -270.0);
    hook.lineTo(8.0, 9.5);
    // A dark rim under the yellow stroke keeps the mark readable on any bar.
    const std::pair<QColor, qreal> strokes[] = {{kOutline, 3.6}, {QColor(255, 230, 0), 2.0}};
    // The wide stroke must come first: 3.6 under 2.0 leaves a rim of 0.8 on either side.
    for (const auto &[color, width] : strokes) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(hook);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The dot's radius is half the stroke, 1.8 and then 1.0, which gives it the same rim of
        // 0.8.
        painter.drawEllipse(QPointF(8.0, 13.0), width / 2.0, width / 2.0);
    }
}

void PaintToolbarImage(QPainter &painter, ToolbarImage image)
{
    switch (image) {
    case ToolbarImage::BlankPage:
        PaintBlankPage(painter);
        break;
    case ToolbarImage::Diskette:
        PaintDiskette(painter);
        break;
    case ToolbarImage::Scissors:
        PaintScissors(painter);
        break;
    case ToolbarImage::TwoPages:
        PaintTwoPages(painter);
        break;
    case ToolbarImage::ClipboardWithPage:
        PaintClipboardWithPage(painter);
        break;
    case ToolbarImage::Printer:
        PaintPrinter(painter);
        break;
    case ToolbarImage::QuestionMark:
        PaintQuestionMark(painter);
        break;
    }
}

QPixmap RenderToolbarImage(ToolbarImage image, int scale)
{
    // At scale 1 the canvas has 16 x 15 pixels, at scale 2 it has 32 x 30.
    QImage canvas(kToolbarImageWidth * scale, kToolbarImageHeight * scale,
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the background has to be cleared first.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is changed and converted below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        PaintToolbarImage(painter, image);
    }
    // Set only after painting: a painter opened on an image with a ratio of 2 would scale by it as
    // well, doubling the scale above. The ratio makes 32 x 30 pixels count as 16 x 15 units.
    canvas.setDevicePixelRatio(scale);
    return QPixmap::fromImage(canvas);
}

} // namespace

QIcon ToolbarIcon(int index)
{
    QIcon icon;
    // The check also guards the cast below, since only 0 to 6 name an image; any other index gives
    // a null icon.
    if (index < 0 || index >= kToolbarImageCount) {
        return icon;
    }
    for (const int scale : {1, 2}) {
        icon.addPixmap(RenderToolbarImage(static_cast<ToolbarImage>(index), scale));
    }
    return icon;
}

void PaintWixenIcon(QPainter &painter, const QRectF &target)
{
    // The caller's painter gets its transform, pen, brush and hints back at restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    // Width and height scale separately: a 64 x 64 target doubles the grid, and a target that is
    // not square stretches the picture.
    painter.scale(target.width() / 32.0, target.height() / 32.0);

    // The window's frame and its blue title bar.
    painter.setPen(QPen(QColor(20, 20, 40), 1.0));
    painter.setBrush(QColor(64, 64, 64));
    painter.drawRoundedRect(QRectF(1.5, 2.5, 29.0, 27.0), 2.0, 2.0);
    QLinearGradient title(QPointF(0, 3), QPointF(0, 10));
    title.setColorAt(0.0, QColor(70, 130, 230));
    title.setColorAt(1.0, QColor(20, 60, 170));
    painter.setPen(Qt::NoPen);
    painter.setBrush(title);
    painter.drawRoundedRect(QRectF(2.0, 3.0, 28.0, 7.0), 1.5, 1.5);
    // Squares off the title bar's lower corners: the rounded shape spans y 3 to 10, and this
    // rectangle fills 7 to 10 with the same gradient.
    painter.drawRect(QRectF(2.0, 7.0, 28.0, 3.0));
    // The title bar's close box.
    painter.setBrush(QColor(235, 235, 235));
    painter.drawRect(QRectF(25.0, 4.5, 3.5, 3.5));

    // The dark-grey client area with a prompt and the cursor underscore.
    painter.setBrush(QColor(48, 48, 48));
    painter.drawRect(QRectF(3.0, 11.0, 26.0, 17.0));
    // The shapes since the title bar had no pen; the prompt and cursor are strokes only, so they
    // need one again.
    painter.setPen(QPen(QColor(220, 220, 220), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(7.0, 15.0), QPointF(11.0, 18.5), QPointF(7.0, 22.0)}));
    painter.drawLine(QPointF(14.0, 23.0), QPointF(19.0, 23.0));
    painter.restore();
}

QImage RenderWixenIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintWixenIcon(painter, QRectF(0, 0, size, size));
    return image;
}

QIcon WixenIcon()
{
    QIcon icon;
    // Each size is drawn afresh rather than scaled from another, which keeps the edges sharp.
    for (const int size : {16, 22, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(RenderWixenIcon(size)));
    }
    return icon;
}

} // namespace ResourceImages
