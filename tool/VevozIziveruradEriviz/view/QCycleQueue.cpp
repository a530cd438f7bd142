/*
 * Ring of doubles kept with a running sum, so mean needs no pass over the values. push evicts the
 * oldest value once full, and takeStandardDeviation reads and drains every held value in one pass.
 */
#include "QCycleQueue.h"

#include <QDebug>
#include <cmath>

QCycleQueue::QCycleQueue(int capacity, QObject* parent)
    : QObject(parent), m_size(capacity < 2 ? 2 : capacity), m_buffer(static_cast<size_t>(m_size), 0.0) {}

void QCycleQueue::push(double value) {
    // The ring is full when advancing rear would meet front: with capacity 4, three values fill
    // it, and a fourth evicts the oldest.
    if ((m_rear + 1) % m_size == m_front) {
        m_sum -= m_buffer[static_cast<size_t>(m_front)];
        m_front = (m_front + 1) % m_size;
    }
    m_buffer[static_cast<size_t>(m_rear)] = value;
    m_rear = (m_rear + 1) % m_size;
    m_sum += value;
}

double QCycleQueue::mean() const {
    const int n = count();
    return n == 0 ? std::nan("") : m_sum / n;
}

double QCycleQueue::takeStandardDeviation() {
    const int n = count();
    if (n == 0) return std::nan("");
    const double m = m_sum / n;
    qDebug() << "count:" << n << "m_front:" << m_front << "m_rear:" << m_rear << "m_size:" << m_size;
    double acc = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = m_buffer[static_cast<size_t>(m_front)];
        m_sum -= x;
        m_front = (m_front + 1) % m_size;
        acc += (x - m) * (x - m);
    }
    return std::sqrt(acc / n);
}

// Old slots keep their values, but count is 0, so none is read.
void QCycleQueue::clear() {
    m_front = 0;
    m_rear = 0;
    m_sum = 0.0;
}
