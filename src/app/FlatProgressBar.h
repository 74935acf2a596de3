#pragma once

#include <QColor>
#include <QWidget>

namespace qv::app {

/// A flat progress bar: a track and a fill in one colour, from 0. Position
/// and maximum are kept as set, neither clamped to the other; a position at
/// or above the maximum draws full.
class FlatProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit FlatProgressBar(QWidget* parent = nullptr);

    int minimum() const { return 0; }
    int maximum() const { return maximum_; }
    int position() const { return position_; }
    void setMaximum(int value);
    void setPosition(int value);

    /// The fill colour as the Windows palette writes it: 0x00BBGGRR.
    void setFillColor(int bgr);
    QColor fillColor() const { return fill_; }

    /// The share of the track the fill covers, from 0 to 1.
    double filledFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int maximum_ = 100;
    int position_ = 0;
    QColor fill_;
};

}  // namespace qv::app
