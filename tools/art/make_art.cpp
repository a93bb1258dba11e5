// Draws the launcher's logo and program icon. Run once after changing the design:
//   make_art <folder>   writes Logo.png, icon.png and icon.ico there.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

static void draw_radar(QPainter& p, QRectF box) {
  p.setPen(QPen(QColor(120, 220, 160), box.width() / 40));
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 3; ++i) {
    const qreal r = box.width() / 2 * i / 3.2;
    p.drawEllipse(box.center(), r, r);
  }
  p.drawLine(box.center(), box.center() + QPointF(box.width() * 0.33, -box.height() * 0.2));
  p.setBrush(QColor(255, 200, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(box.center() + QPointF(-box.width() * 0.18, -box.height() * 0.1), box.width() / 22, box.width() / 22);
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? argv[1] : ".";

  QImage logo(400, 100, QImage::Format_ARGB32);
  logo.fill(Qt::transparent);
  {
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 100);
    bg.setColorAt(0, QColor(18, 40, 78));
    bg.setColorAt(1, QColor(10, 22, 44));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(2, 2, 396, 96), 14, 14);
    p.fillPath(frame, bg);
    draw_radar(p, QRectF(14, 10, 80, 80));
    p.setPen(QColor(240, 244, 250));
    p.setFont(QFont("DejaVu Sans", 34, QFont::Bold));
    p.drawText(QRectF(110, 8, 280, 56), Qt::AlignLeft | Qt::AlignVCenter, "QKVT");
    p.setPen(QColor(150, 180, 220));
    p.setFont(QFont("DejaVu Sans", 13));
    p.drawText(QRectF(112, 58, 280, 30), Qt::AlignLeft | Qt::AlignVCenter, "FIR Launcher");
  }
  logo.save(out + "/Logo.png");

  QImage icon(256, 256, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  {
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(8, 8, 240, 240), 40, 40);
    p.fillPath(frame, QColor(18, 40, 78));
    draw_radar(p, QRectF(28, 28, 200, 200));
  }
  icon.save(out + "/icon.png");
  icon.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(out + "/icon.ico");
  return 0;
}
