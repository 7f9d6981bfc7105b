// A library object carried by a Qt item or widget (an item's data role, a widget's property): the
// carrier keeps the object's address only and owns nothing.
#pragma once

#include <QtCore/QVariant>
#include <QtCore/QtGlobal>

/// The data that carries object (null carries none).
template <class T> QVariant objectData(T* object)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(object));
}

/// The object data carries: null where it carries none or is empty.
template <class T> T* dataObject(const QVariant& data)
{
    return reinterpret_cast<T*>(data.value<quintptr>());
}
