// The debug-settings dialog of the event-log view, "Параметры вывода отладочной информации": the
// categories of the service library's debug mask and where the diagnostics go.
#pragma once

#include <QtWidgets/QDialog>

#include <cstdint>

class TCFlagsBox;
class TCheckBoxes;

class TEvDiagDialog : public QDialog
{
    Q_OBJECT

public:
    /// One category per described debug-mask bit, in the descriptions' order.
    explicit TEvDiagDialog(QWidget* owner = nullptr);

    /// The checked categories.
    std::uint64_t Mask() const;
    void SetMask(std::uint64_t mask);
    /// Bit 0 "На экран ", bit 1 "В файл журнала".
    unsigned Options() const;
    void SetOptions(unsigned options);

    TCFlagsBox* Categories() const { return categories_; }
    TCheckBoxes* Outputs() const { return outputs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TCFlagsBox* categories_;
    TCheckBoxes* outputs_;
};
