#pragma once
// Something that starts work by itself on a timer and must hold still while another operation
// changes what that work would touch (a dialog, an import).
namespace vts {

class TTemporizable {
  public:
    virtual ~TTemporizable() = default;
    virtual void Detener() = 0;
    virtual void Reanudar() = 0;
};

} // namespace vts
