// Draws every image of the application's resources: tool-bar icons, the lens
// cursors, the record indicator, the window icon, the About picture and the
// splash picture. Run it through resources/generate.sh; the output is kept in
// the repository so that a build needs no generator.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Set once in main() from the first argument or the working directory; every relative path given
// to save() is resolved against it.
QString outputRoot;

// Icons are drawn on a 64 x 64 canvas; Qt scales them down to 40 x 40.
constexpr int kIcon = 64;

// Missing parent folders are created first, so a fresh output root works. A null format lets Qt
// choose the format from the file suffix, and quality -1 keeps Qt's default. Any failed write ends
// the program with status 1, so the calling script stops instead of keeping a partial set.
void save(const QImage &image, const QString &relative, const char *format = nullptr, int quality = -1)
{
    const QString path = outputRoot + "/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Premultiplied ARGB cleared to transparent, so only the drawn shapes are opaque in the saved PNG;
// the default size is the 64 x 64 icon canvas.
QImage canvas(int w = kIcon, int h = kIcon)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Gives each drawing function an antialiased painter on a fresh canvas and writes the result under
// Images/png/. The painter is ended before save() so that all painting is finished in the image.
void icon(const QString &name, const std::function<void(QPainter &)> &draw)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    save(image, "Images/png/" + name);
}

// Round caps and joins keep the 2.5 px outlines smooth where polygon edges meet at sharp corners.
QPen outline(const QColor &c = QColor(40, 40, 40), qreal w = 2.5)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A soft glow behind the highlighted variants of the blinking commands.
void glow(QPainter &p)
{
    // The gradient radius (34) is larger than the disc (32), so the edge is not fully transparent:
    // at distance 32 the position is about 0.94, which puts the alpha about 40 on its way from 200
    // to 0. Callers draw it first so that the icon covers its centre.
    QRadialGradient g(32, 32, 34);
    g.setColorAt(0, QColor(255, 240, 120, 255));
    g.setColorAt(0.7, QColor(255, 200, 40, 200));
    g.setColorAt(1, QColor(255, 200, 40, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(32, 32), 32, 32);
}

// A back panel with a tab on its top left, then a lighter front flap drawn over its lower part;
// the flap's top edge at y 27 leaves the tab and a strip of the back visible.
void folder(QPainter &p)
{
    p.setPen(outline());
    p.setBrush(QColor(235, 180, 60));
    QPainterPath back;
    back.moveTo(6, 14);
    back.lineTo(24, 14);
    back.lineTo(28, 19);
    back.lineTo(56, 19);
    back.lineTo(56, 52);
    back.lineTo(6, 52);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(250, 210, 100));
    QPolygonF front;
    front << QPointF(6, 52) << QPointF(13, 27) << QPointF(62, 27) << QPointF(56, 52);
    p.drawPolygon(front);
}

// Bold text centred in the box; Qt substitutes another family if DejaVu Sans is not installed, so
// the images can differ between machines.
void caption(QPainter &p, const QString &text, const QRectF &box, const QColor &c, int pixelSize = 14)
{
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, Qt::AlignCenter, text);
}

// A page whose top-right corner is cut from (42,4) to (54,16); the two extra lines draw the folded
// corner inside that cut.
void document(QPainter &p, const QColor &paper = QColor(250, 250, 250))
{
    p.setPen(outline());
    p.setBrush(paper);
    QPainterPath d;
    d.moveTo(12, 4);
    d.lineTo(42, 4);
    d.lineTo(54, 16);
    d.lineTo(54, 60);
    d.lineTo(12, 60);
    d.closeSubpath();
    p.drawPath(d);
    p.drawLine(QPointF(42, 4), QPointF(42, 16));
    p.drawLine(QPointF(42, 16), QPointF(54, 16));
}

// Three horizontal sliders: the physical parameters.
void sliders(QPainter &p, qreal x0, qreal x1, qreal y0)
{
    // Knob positions are fractions of the track: with x0 18 and x1 48 the first knob sits at 18 +
    // 30 * 0.3 = 27. Tracks are 11 px apart, so y0 30 gives rows at 30, 41 and 52.
    const qreal knobs[3] = {0.3, 0.7, 0.5};
    for (int i = 0; i < 3; ++i) {
        const qreal y = y0 + i * 11;
        p.setPen(outline(QColor(60, 60, 60), 2));
        p.drawLine(QPointF(x0, y), QPointF(x1, y));
        p.setBrush(QColor(40, 110, 200));
        p.drawEllipse(QPointF(x0 + (x1 - x0) * knobs[i], y), 4, 4);
    }
}

// The two peaks are at (20,18) and (40,14); the snow cap of loadMorphology.png is placed on the
// second.
void mountain(QPainter &p, const QColor &fill, qreal base = 56)
{
    p.setPen(outline());
    p.setBrush(fill);
    QPolygonF m;
    m << QPointF(2, base) << QPointF(20, 18) << QPointF(30, 32) << QPointF(40, 14) << QPointF(62, base);
    p.drawPolygon(m);
}

void volcano(QPainter &p, qreal scale = 1.0)
{
    // save() and restore() confine the scale to this drawing, so later calls on the same painter
    // use unscaled coordinates; at 0.75 the 64-unit shape fits the 48 x 48 window icon.
    p.save();
    p.scale(scale, scale);
    p.setPen(outline());
    p.setBrush(QColor(120, 85, 60));
    QPolygonF cone;
    cone << QPointF(4, 58) << QPointF(24, 22) << QPointF(40, 22) << QPointF(60, 58);
    p.drawPolygon(cone);
    p.setBrush(QColor(230, 50, 20));
    // The lava starts at the crater rim points (24,22) and (40,22) and runs down inside the cone.
    QPolygonF lava;
    lava << QPointF(24, 22) << QPointF(40, 22) << QPointF(36, 34) << QPointF(38, 50) << QPointF(31, 42)
         << QPointF(27, 54) << QPointF(26, 34);
    p.drawPolygon(lava);
    // The three ember discs above the crater are filled without an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 150, 30));
    p.drawEllipse(QPointF(26, 12), 5, 5);
    p.drawEllipse(QPointF(36, 8), 6, 6);
    p.drawEllipse(QPointF(32, 16), 4, 4);
    p.restore();
}

void arrowDown(QPainter &p, const QPointF &tip, const QColor &c)
{
    p.setPen(outline(QColor(20, 60, 20), 1.5));
    p.setBrush(c);
    QPolygonF a;
    // The tip is the lowest point; the head is 20 wide and 10 high and the shaft 8 wide, so the
    // arrow reaches 22 px above the tip: with the tip at (44,62) it spans y 40 to 62.
    a << tip << QPointF(tip.x() - 10, tip.y() - 10) << QPointF(tip.x() - 4, tip.y() - 10)
      << QPointF(tip.x() - 4, tip.y() - 22) << QPointF(tip.x() + 4, tip.y() - 22)
      << QPointF(tip.x() + 4, tip.y() - 10) << QPointF(tip.x() + 10, tip.y() - 10);
    p.drawPolygon(a);
}

// Used alone and after glow() for the highlighted variant, so both icons share one drawing;
// loadParameters below is used the same way.
void openConfiguration(QPainter &p)
{
    folder(p);
    caption(p, "CFG", QRectF(13, 28, 46, 22), QColor(120, 40, 0), 15);
}

void loadParameters(QPainter &p)
{
    document(p);
    caption(p, "P", QRectF(14, 5, 26, 16), QColor(40, 110, 200), 14);
    sliders(p, 18, 48, 30);
}

void lens(const QString &name, bool plus)
{
    // Cursor images are 32 x 32 and saved directly under Images/, not under Images/png/ like the
    // tool-bar icons.
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The handle is stroked twice, dark and wide, then thin and white, so it shows as a white line
    // with a dark border.
    p.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(29, 29));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(QPointF(19, 19), QPointF(29, 29));
    p.setPen(QPen(QColor(30, 30, 30), 2.5));
    p.setBrush(QColor(210, 235, 255, 220));
    p.drawEllipse(QPointF(13, 13), 10, 10);
    p.setPen(QPen(QColor(20, 20, 120), 2.5));
    // The horizontal bar is always drawn; plus adds the vertical bar, which makes the plus lens
    // instead of the minus lens.
    p.drawLine(QPointF(8, 13), QPointF(18, 13));
    if (plus)
        p.drawLine(QPointF(13, 8), QPointF(13, 18));
    p.end();
    save(image, "Images/" + name);
}

void recordIndicator(const QString &name, bool on)
{
    // RGB32 has no alpha, so the whole 70 x 20 strip is filled with the background first; the JPEG
    // output could not keep transparency anyway.
    QImage image(70, 20, QImage::Format_RGB32);
    image.fill(on ? QColor(40, 40, 40) : QColor(200, 200, 200));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(235, 30, 30) : QColor(150, 150, 150));
    p.drawEllipse(QPointF(12, 10), 7, 7);
    caption(p, "REC", QRectF(22, 0, 46, 20), on ? QColor(255, 255, 255) : QColor(120, 120, 120), 14);
    p.end();
    // The format is passed explicitly, with quality 95, rather than taken from the .jpg suffix.
    save(image, "Images/png/" + name, "JPG", 95);
}

void picture(const QString &relative, int w, int h, const QString &subtitle)
{
    // All coordinates below are fractions of w and h, so the About picture (497 x 287) and the
    // splash (600 x 360) share one layout.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(15, 15, 40));
    sky.setColorAt(1, QColor(90, 30, 20));
    // QImage leaves a new image's pixels unset, so the sky gradient is painted over the whole
    // rectangle before anything else.
    p.fillRect(image.rect(), sky);
    // A terrain profile with a lava tongue running down its flank.
    QPolygonF ground;
    ground << QPointF(0, h) << QPointF(0, h * 0.78) << QPointF(w * 0.25, h * 0.62)
           << QPointF(w * 0.42, h * 0.30) << QPointF(w * 0.52, h * 0.30) << QPointF(w * 0.72, h * 0.66)
           << QPointF(w, h * 0.74) << QPointF(w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 40, 35));
    p.drawPolygon(ground);
    QPolygonF lava;
    // The tongue starts on the flat summit, between 0.42w and 0.52w at height 0.30h, and runs down
    // past the terrain's right flank.
    lava << QPointF(w * 0.44, h * 0.30) << QPointF(w * 0.50, h * 0.30) << QPointF(w * 0.56, h * 0.50)
         << QPointF(w * 0.66, h * 0.80) << QPointF(w * 0.58, h * 0.86) << QPointF(w * 0.52, h * 0.60);
    QLinearGradient hot(0, h * 0.3, 0, h * 0.86);
    hot.setColorAt(0, QColor(255, 230, 120));
    hot.setColorAt(0.5, QColor(255, 120, 20));
    hot.setColorAt(1, QColor(170, 20, 10));
    p.setBrush(hot);
    p.drawPolygon(lava);
    QFont title("DejaVu Sans");
    title.setBold(true);
    // The title is a sixth of the height: 47 px for the About picture, 60 px for the splash.
    title.setPixelSize(h / 6);
    p.setFont(title);
    p.setPen(QColor(255, 200, 90));
    p.drawText(QRectF(0, h * 0.04, w, h * 0.22), Qt::AlignCenter, "QORVEL");
    QFont small("DejaVu Sans");
    // h / 22 gives 13 px and 16 px for the two pictures; qMax keeps at least 10 px for smaller
    // heights.
    small.setPixelSize(qMax(10, h / 22));
    p.setFont(small);
    p.setPen(QColor(230, 230, 230));
    p.drawText(QRectF(0, h * 0.22, w, h * 0.08), Qt::AlignCenter, subtitle);
    p.end();
    save(image, relative);
}

void windowIcon()
{
    // A transparent 48 x 48 canvas under a rounded dark square, so the corners stay see-through.
    QImage image = canvas(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 50));
    p.drawRoundedRect(QRectF(0, 0, 48, 48), 8, 8);
    volcano(p, 0.75);
    p.end();
    // Written in ICO format at the output root; if Qt cannot write that format, save() exits with
    // status 1.
    save(image, "QORVEL.ico", "ICO");
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set before QGuiApplication is created, so the generator runs
    // without a display; the application object is still needed for fonts and text drawing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    outputRoot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    icon("openConfiguration.png", openConfiguration);
    // Highlighted variants (suffix H) draw the same icon over the glow.
    icon("openConfigurationH.png", [](QPainter &p) {
        glow(p);
        openConfiguration(p);
    });
    icon("loadParameters.png", loadParameters);
    icon("loadParametersH.png", [](QPainter &p) {
        glow(p);
        loadParameters(p);
    });
    icon("save.png", [](QPainter &p) {
        p.setPen(outline());
        p.setBrush(QColor(50, 90, 180));
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 4, 4);
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(QRectF(16, 6, 32, 20));
        p.setBrush(QColor(50, 90, 180));
        p.drawRect(QRectF(36, 10, 7, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(14, 34, 36, 24));
        p.setPen(outline(QColor(150, 150, 150), 1.5));
        // Three label lines at y 40, 46 and 52.
        for (int y = 40; y <= 52; y += 6)
            p.drawLine(QPointF(18, y), QPointF(46, y));
    });
    icon("load parameters.png", [](QPainter &p) {
        document(p, QColor(235, 245, 255));
        sliders(p, 18, 48, 22);
        // The arrow tip sits near the canvas bottom (y 62), over the lower right of the page.
        arrowDown(p, QPointF(44, 62), QColor(60, 180, 60));
    });
    icon("loadMorphology.png", [](QPainter &p) {
        mountain(p, QColor(120, 160, 80));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPolygonF snow;
        snow << QPointF(40, 14) << QPointF(45, 22) << QPointF(35, 22);
        p.drawPolygon(snow);
    });
    icon("loadVents.png", [](QPainter &p) { volcano(p); });
    icon("realMorph.png", [](QPainter &p) {
        mountain(p, QColor(140, 120, 100));
        p.setPen(outline(QColor(0, 90, 0), 1.5));
        p.setBrush(QColor(40, 200, 40));
        QPolygonF flow;
        flow << QPointF(38, 18) << QPointF(44, 22) << QPointF(46, 40) << QPointF(52, 55) << QPointF(36, 55)
             << QPointF(40, 38);
        p.drawPolygon(flow);
    });
    icon("showReal.png", [](QPainter &p) {
        p.setPen(outline());
        p.setBrush(Qt::white);
        QPainterPath eye;
        eye.moveTo(4, 32);
        eye.quadTo(32, 4, 60, 32);
        eye.quadTo(32, 60, 4, 32);
        p.drawPath(eye);
        p.setBrush(QColor(40, 190, 40));
        p.drawEllipse(QPointF(32, 32), 12, 12);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(32, 32), 5, 5);
    });
    icon("play.png", [](QPainter &p) {
        p.setPen(outline(QColor(0, 90, 0)));
        p.setBrush(QColor(40, 180, 60));
        QPolygonF t;
        t << QPointF(14, 6) << QPointF(58, 32) << QPointF(14, 58);
        p.drawPolygon(t);
    });
    icon("pause.png", [](QPainter &p) {
        p.setPen(outline(QColor(120, 70, 0)));
        p.setBrush(QColor(240, 160, 30));
        p.drawRoundedRect(QRectF(12, 8, 14, 48), 3, 3);
        p.drawRoundedRect(QRectF(38, 8, 14, 48), 3, 3);
    });
    icon("loadEmi.png", [](QPainter &p) {
        p.setPen(outline());
        p.drawLine(QPointF(6, 4), QPointF(6, 58));
        p.drawLine(QPointF(6, 58), QPointF(60, 58));
        const qreal heights[5] = {14, 30, 44, 26, 18};
        for (int i = 0; i < 5; ++i) {
            // The green component rises by 25 per bar, from 70 to 170, so the bars shade from red
            // towards orange.
            p.setBrush(QColor(220, 70 + i * 25, 30));
            // Bars stand on the axis line at y 58 and grow upward by their height.
            p.drawRect(QRectF(10 + i * 10, 58 - heights[i], 8, heights[i]));
        }
    });
    icon("2d.png", [](QPainter &p) {
        p.setPen(outline(QColor(60, 60, 60), 1.5));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // The hue steps 12 degrees per cell in row order, from 0 to 180 across the 16
                // cells.
                p.setBrush(QColor::fromHsv((r * 4 + c) * 12, 200, 235));
                p.drawRect(QRectF(4 + c * 14, 4 + r * 14, 14, 14));
            }
        caption(p, "2D", QRectF(4, 18, 56, 28), Qt::black, 26);
    });
    icon("3D.png", [](QPainter &p) {
        p.setPen(outline());
        p.setBrush(QColor(120, 170, 230));
        QPolygonF top, left, right;
        top << QPointF(32, 4) << QPointF(58, 17) << QPointF(32, 30) << QPointF(6, 17);
        left << QPointF(6, 17) << QPointF(32, 30) << QPointF(32, 60) << QPointF(6, 47);
        right << QPointF(58, 17) << QPointF(32, 30) << QPointF(32, 60) << QPointF(58, 47);
        p.drawPolygon(top);
        p.setBrush(QColor(70, 120, 190));
        p.drawPolygon(left);
        p.setBrush(QColor(40, 80, 150));
        p.drawPolygon(right);
        caption(p, "3D", QRectF(4, 30, 56, 24), Qt::white, 20);
    });
    icon("reset.png", [](QPainter &p) {
        p.setPen(QPen(QColor(30, 100, 200), 7, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 100 degrees and spans 290, so it
        // ends at 30 degrees and leaves a 70-degree gap in the upper right; the head is drawn next
        // to the arc's start.
        p.drawArc(QRectF(10, 10, 44, 44), 100 * 16, 290 * 16);
        p.setPen(outline(QColor(20, 60, 140), 1.5));
        p.setBrush(QColor(30, 100, 200));
        QPolygonF head;
        head << QPointF(22, 2) << QPointF(38, 10) << QPointF(24, 22);
        p.drawPolygon(head);
    });
    icon("configuration info.png", [](QPainter &p) {
        p.setPen(outline(QColor(10, 50, 120)));
        p.setBrush(QColor(50, 120, 220));
        p.drawEllipse(QPointF(32, 32), 28, 28);
        caption(p, "i", QRectF(4, 6, 56, 52), Qt::white, 40);
    });
    icon("neighCell.png", [](QPainter &p) {
        p.setPen(outline(QColor(30, 30, 30), 2));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Only the middle cell of the 3 x 3 grid is red; the 18 px cells cover 5 to 59.
                const bool centre = r == 1 && c == 1;
                p.setBrush(centre ? QColor(230, 40, 40) : QColor(80, 200, 80));
                p.drawRect(QRectF(5 + c * 18, 5 + r * 18, 18, 18));
            }
    });
    icon("screenshot.png", [](QPainter &p) {
        p.setPen(outline());
        p.setBrush(QColor(90, 90, 100));
        p.drawRoundedRect(QRectF(4, 16, 56, 40), 6, 6);
        p.drawRect(QRectF(20, 9, 20, 8));
        p.setBrush(QColor(180, 220, 255));
        p.drawEllipse(QPointF(32, 36), 13, 13);
        p.setBrush(QColor(40, 60, 90));
        p.drawEllipse(QPointF(32, 36), 6, 6);
        p.setBrush(QColor(255, 220, 60));
        p.drawRect(QRectF(48, 21, 7, 5));
    });
    icon("texture.png", [](QPainter &p) {
        p.setPen(Qt::NoPen);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                // Colours alternate with the parity of r + c, giving a checkerboard of 9 px cells
                // that covers 5 to 59.
                p.setBrush(((r + c) % 2) ? QColor(120, 80, 40) : QColor(200, 170, 110));
                p.drawRect(QRectF(5 + c * 9, 5 + r * 9, 9, 9));
            }
        // The frame is drawn after the cells with no brush, so it outlines them without covering
        // them.
        p.setPen(outline());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5, 5, 54, 54));
    });
    icon("videoCam.png", [](QPainter &p) {
        p.setPen(outline());
        p.setBrush(QColor(60, 60, 70));
        p.drawRoundedRect(QRectF(4, 20, 40, 30), 5, 5);
        QPolygonF lensShape;
        lensShape << QPointF(44, 30) << QPointF(60, 20) << QPointF(60, 50) << QPointF(44, 40);
        p.drawPolygon(lensShape);
        p.setBrush(QColor(60, 60, 70));
        p.drawEllipse(QPointF(14, 12), 8, 8);
        p.drawEllipse(QPointF(32, 12), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 30, 30));
        p.drawEllipse(QPointF(12, 28), 4, 4);
    });
    icon("Impostazioni.png", [](QPainter &p) {
        // The origin is moved to the centre so that the teeth can be placed by angle around (0,0).
        p.translate(32, 32);
        p.setPen(outline());
        p.setBrush(QColor(140, 140, 150));
        QPainterPath gear;
        const int teeth = 8;
        // Sixteen arcs of pi/8 each, at radius 28 for even i (tooth tops) and 21 for odd i (gaps);
        // each is drawn as a chord from a - pi/16 to a + pi/16, and the next lineTo joins it
        // radially to the following arc.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a = i * M_PI / teeth;
            const double r0 = (i % 2) ? 21 : 28;
            const double a0 = a - M_PI / teeth / 2;
            const double a1 = a + M_PI / teeth / 2;
            const QPointF p0(r0 * std::cos(a0), r0 * std::sin(a0));
            const QPointF p1(r0 * std::cos(a1), r0 * std::sin(a1));
            // moveTo is used only for the first point, so the whole outline stays one subpath.
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        gear.addEllipse(QPointF(0, 0), 8, 8);
        // With odd-even fill the circle added inside the outline is left unfilled, which makes the
        // gear's hole.
        gear.setFillRule(Qt::OddEvenFill);
        p.drawPath(gear);
    });

    // Cursors, record-indicator states, window icon and the two large pictures are drawn outside
    // icon(), with their own sizes and formats.
    lens("lens.png", true);
    lens("lens-.png", false);
    recordIndicator("RecButtonIcon_on.jpg", true);
    recordIndicator("RecButtonIcon_off.jpg", false);
    windowIcon();
    picture("Images/QORVELAbout.png", 497, 287, "Lava flow simulation");
    picture("Images/QORVELsplash.png", 600, 360, "Lava flow simulation - loading");
    return 0;
}
