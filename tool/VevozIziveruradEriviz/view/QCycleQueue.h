// Fixed-capacity ring of doubles with a running sum: the pane's measurement window. One slot stays
// free, so a ring of capacity N holds the newest N - 1 values. Not locked: the owner serialises calls.
#pragma once

#include <QObject>
#include <vector>

class QCycleQueue : public QObject {
    Q_OBJECT
public:
    // A capacity below 2 is raised to 2, so that the ring always holds at least one value.
    explicit QCycleQueue(int capacity, QObject* parent = nullptr);

    void push(double value);
    // Mean of the held values; NaN when empty.
    double mean() const;
    // Population standard deviation of the held values; empties the queue. NaN when empty.
    double takeStandardDeviation();
    void clear();

    int count() const { return (m_rear + m_size - m_front) % m_size; }
    int capacity() const { return m_size; }

private:
    int m_size;
    int m_front = 0;
    int m_rear = 0;
    std::vector<double> m_buffer;
    double m_sum = 0.0;
};
