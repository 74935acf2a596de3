#include "app/FlatProgressBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::app {

FlatProgressBar::FlatProgressBar(QWidget* parent) : QWidget(parent) {}

void FlatProgressBar::setMaximum(int value)
{
    maximum_ = value;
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
    if (maximum_ <= minimum_) return position_ >= maximum_ ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(position_ - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
}

void FlatProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid).lighter(150));
    const int filledWidth = static_cast<int>(std::lround(width() * filledFraction()));
    painter.fillRect(0, 0, filledWidth, height(), fill_);
}

}  // namespace qv::app
