#pragma once
// The hardware test page's own controls: the tests that cannot be run from
// here, the analog output's level, and the outputs forced by a click on their
// lamps or switches. Its lamps and readings belong to the live panel.

#include <QHash>
#include <QObject>

namespace qv {

class PagesBase;

class HardwareTest : public QObject {
    Q_OBJECT
public:
    explicit HardwareTest(PagesBase& pages) : pages_(pages) {}

    void build();
    // Once the controls are collected.
    void wire();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PagesBase& pages_;
    QHash<QObject*, int> output_bits_; // an output's lamp or label: that output's bit
};

} // namespace qv
