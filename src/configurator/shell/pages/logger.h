#pragma once
// The data logger page: the instrument's own logger (one parameter, switched
// by its group's box), saving its memory to a file, the memory settings that
// decide whether it is there at all, and the PC logger beside it.

#include <QRect>

class QString;

namespace qv {

class PagesBase;
class PcLogger;

class DataLogger {
public:
    explicit DataLogger(PagesBase& pages) : pages_(pages) {}

    // The PC logger's group on the data logger page, filled from the saved
    // settings, and its handlers.
    void build_pc_logger(QRect where, const char* title);
    void wire_pc_logger();

    // The instrument's logger parameter `code`: 0 when off, otherwise the
    // type box's index plus the offset.
    void wire(int code);
    void apply(const QString& v);
    // 0 where the type list starts with "None" and the value is the item itself.
    void set_type_offset(int offset) { logger_offset_ = offset; }
    // "Save Data": the instrument's logger memory into a file chosen by the
    // technician, through the "DATALOGGER" window.
    void save_logger_memory();
    // The logger group, "Erase" and the memory settings follow the memory
    // type, the operating mode and the program.
    void update_memory_fields();

private:
    void on_logger_switch(bool on);
    void enable_logger_controls(bool on);

    PagesBase& pages_;
    PcLogger* pc_logger_ = nullptr;
    int logger_code_ = -1;
    int logger_offset_ = 1;
};

} // namespace qv
