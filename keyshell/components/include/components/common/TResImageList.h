// An image list filled from one of the program's image strips (a horizontal strip of equally wide
// pictures, named like "BMP_RootCaMainToolBar"), cut into pictures of the list's width; the
// strip's bottom-left colour is transparent.
#pragma once

#include "components/common/component_types.h"

#include <baselib/TCString.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

/// Colour depth of an image list (kept for the forms that name it; pictures keep their own).
enum TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
};

class TResImageList : public QObject
{
    Q_OBJECT

public:
    /// An empty list of 16x16 pictures.
    explicit TResImageList(QObject* owner = nullptr);

    const TCString& ResourceName() const { return resourceName_; }
    void SetResourceName(const TCString& name) { resourceName_ = name; }
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat format) { pixelFormat_ = format; }
    /// The file the strip was drawn in; only stored.
    const TCString& BitmapFileName() const { return bitmapFileName_; }
    void SetBitmapFileName(const TCString& name) { bitmapFileName_ = name; }
    int Width() const { return width_; }
    void SetWidth(int width);
    int Height() const { return height_; }
    void SetHeight(int height);
    /// The strip's transparent colour: button face until a strip is loaded.
    TColor TransparentColor() const { return transparent_; }

    /// The form finished setting the list up: LoadBitmapFile.
    void Loaded();
    /// Empties the list and fills it from the strip ResourceName; a missing strip leaves it
    /// empty, without any message.
    void LoadBitmapFile();
    /// Fills the list from the named strip (its name in any letter case) and makes it the
    /// ResourceName. False, the list unchanged, when there is no such strip.
    bool LoadFromResource(const TCString& name);

    int Count() const { return static_cast<int>(images_.size()); }
    /// The picture at index; a null pixmap (or icon) outside the list.
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;
    void Clear() { images_.clear(); }

private:
    QList<QPixmap> images_;
    TCString resourceName_;
    TCString bitmapFileName_;
    TPixelFormat pixelFormat_ = pf8bit;
    int width_ = 16;
    int height_ = 16;
    TColor transparent_ = clBtnFace;
};
