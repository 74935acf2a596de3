#include "app/FlatProgressBar.h"

#include <QPainter>

#include <algorithm>

namespace qv::app {

FlatProgressBar::FlatProgressBar(QWidget* parent) : QWidget(parent) {}

void FlatProgressBar::setMin(int value)
{
    min_ = value;
    update();
}

void FlatProgressBar::setMax(int value)
{
    max_ = value;
    update();
}

void FlatProgressBar::setPosition(int value)
{
    position_ = value;
    update();
}

void FlatProgressBar::setFillColor(int bgr)
{
    fill_ = QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    update();
}

double FlatProgressBar::filledFraction() const
{
    if (max_ <= min_) return position_ >= max_ ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(position_ - min_) / (max_ - min_), 0.0, 1.0);
}

void FlatProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid).lighter(150));
    const int filledWidth = static_cast<int>(width() * filledFraction() + 0.5);
    painter.fillRect(0, 0, filledWidth, height(), fill_);
}

}  // namespace qv::app
