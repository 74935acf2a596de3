#pragma once

#include <QColor>
#include <QWidget>

namespace qv::app {

/// A flat progress bar: a track and a fill in one colour. Position and Max
/// are kept as set, neither clamped to the other; a position at or above Max
/// draws full.
class FlatProgressBar : public QWidget {
public:
    explicit FlatProgressBar(QWidget* parent = nullptr);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void setMin(int value);
    void setMax(int value);
    void setPosition(int value);

    /// The fill colour as the Windows palette writes it: 0x00BBGGRR.
    void setFillColor(int bgr);
    QColor fillColor() const { return fill_; }

    /// The share of the track the fill covers, from 0 to 1.
    double filledFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    QColor fill_;
};

}  // namespace qv::app
