// For the start-up probes: closes the first window right after its first
// paint, so a whole process measures exec to the screen and a normal end.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

class CloseAfterFirstPaint : public QObject {
public:
    // alsoQuit: end the loop too, for a program that nothing else ends when its
    // window closes (the bare dialog); the program's own window posts its quit.
    CloseAfterFirstPaint(QObject* parent, bool alsoQuit) : QObject(parent), m_bAlsoQuit(alsoQuit) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!m_bDone && event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && widget->isWindow()) {
                m_bDone = true;
                QTimer::singleShot(0, widget, [widget, alsoQuit = m_bAlsoQuit] {
                    widget->close();
                    if (alsoQuit)
                        QCoreApplication::quit();
                });
            }
        }
        return false;
    }

private:
    bool m_bAlsoQuit;
    bool m_bDone = false;
};
