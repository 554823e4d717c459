#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// A histogram of scores: one bar per bin with its count above it and its range below.
class ScoreHistogram : public QWidget {
    Q_OBJECT
public:
    struct Bin {
        QString label;  // the range, "0-6"
        int count = 0;
    };
    explicit ScoreHistogram(QWidget* parent = nullptr);
    void setBins(QList<Bin> bins);
    const QList<Bin>& bins() const { return m_bins; }
    // The caption under the bars and the one beside them, already translated.
    void setCaptions(const QString& scores, const QString& students);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Bin> m_bins;
    QString m_scoresCaption;
    QString m_studentsCaption;
};

// One line per question: its number and text, a bar of the share answered right, and
// the wrong answer chosen most often.
class QuestionBars : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString label;      // "1. What is ..."
        double share = 0;   // 0..1 of the answers given
        QString shareText;  // "75% (3/4)"
        QString wrongText;  // "Most chosen wrong answer: B (2)", or empty
    };
    explicit QuestionBars(QWidget* parent = nullptr);
    void setLines(QList<Line> lines);
    const QList<Line>& lines() const { return m_lines; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Line> m_lines;
};
