/*
 * Turns a type name and an XML element into a new value object. EkCreateValue finds the name in a
 * static table and calls the creator stored there, which constructs the class with a built-in
 * start value and range. Defined then has the object read its definition from the element, so the
 * built-in settings are in place before the element is read. Templates supply the creators that
 * differ only in class or constants.
 */
#include "values/ek_value_creators.h"

#include "values/ek_value_enum.h"
#include "values/ek_value_units.h"

#include <cmath>

namespace {

// Each creator ends here, after its setters have run; calling a setter after this would overwrite
// what the element defined.
template <class V>
EkValue* Defined(V* value, EkXmlItem& element) {
  value->LoadDefinitionXml(element);
  return value;
}

template <class V>
EkValue* CreateNumber(EkXmlItem& element) {
  using T = typename V::Stored;
  // Starts at 0 with the range 0 to 100, converted to the class's own stored type.
  return Defined(new V(EkValueRef<T>(T(0)), T(0), T(100)), element);
}

template <class E>
EkValue* CreateEnum(EkXmlItem& element) {
  // The enum's value is held as an int32_t whatever E is, starting at 0.
  return Defined(new EkValueEnum<E>(EkValueRef<int32_t>(0)), element);
}

EkValue* CreateStepDouble(EkXmlItem& element) { return Defined(new EkValueStepDouble(), element); }

EkValue* CreatePercents(EkXmlItem& element) {
  return Defined(new EkValuePercents(EkValueDoubleRef(0.0), 0.0, 1.0), element);
}

EkValue* CreateShape(EkXmlItem& element) {
  return Defined(new EkValueSignalGeneratorShape(EkValueDoubleRef(EkSignalShapeDefaultPosition), 0.0, 15.0), element);
}

EkValue* CreateFrequency(EkXmlItem& element) {
  auto* value = new EkValueFrequency(EkValueDoubleRef(1000.0), 20.0, 20000.0);
  value->SetStep(1.0);
  value->SetMaxIncrement(100.0);
  return Defined(value, element);
}

EkValue* CreateFrequencyLog(EkXmlItem& element) {
  // Start value and bounds are base-10 logarithms: 2.0 stands for 100, and the range runs from
  // about 1.301 (20) to 4.301 (20000). Plain frequencies must not be passed here.
  return Defined(new EkValueFrequencyLog(EkValueDoubleRef(2.0), std::log10(20.0), std::log10(20000.0)), element);
}

EkValue* CreateFrequencyLinear(EkXmlItem& element) {
  return Defined(new EkValueFrequencyLinear(EkValueDoubleRef(1000.0), 20.0, 20000.0), element);
}

// Steps and maximum increments of the gain, pan and time creators are single-precision constants.
template <class V>
EkValue* CreateUnit(EkXmlItem& element, double initial, double minimum, double maximum, float step,
                    float maxIncrement) {
  // Changing the constants to double would alter them slightly: 0.1f widened to double is about
  // 0.1000000015.
  auto* value = new V(EkValueDoubleRef(initial), minimum, maximum);
  value->SetStep(step);
  value->SetMaxIncrement(maxIncrement);
  return Defined(value, element);
}

EkValue* CreateVolume(EkXmlItem& element) { return CreateUnit<EkValueVolume>(element, 1.0, 0.0, 1.0, 0.0004f, 0.1f); }
EkValue* CreatePan(EkXmlItem& element) { return CreateUnit<EkValuePan>(element, 0.0, -1.0, 1.0, 0.01f, 0.1f); }
EkValue* CreateTime(EkXmlItem& element) { return CreateUnit<EkValueTimeMS>(element, 1.0, 0.0, 1.0, 0.001f, 0.01f); }

EkValue* CreatePitch(EkXmlItem& element) {
  // The bounds mirror each other around the start value 1.0: a quarter and four times.
  return Defined(new EkValuePitch(EkValueDoubleRef(1.0), 0.25, 4.0), element);
}

}  // namespace

// Names are matched without regard to case and the first match wins, so a repeated name further
// down would never be reached. Several names may share a creator, as "int" and "int32" do.
const EkValueCreatorEntry EkValueCreators[] = {
    {"int", CreateNumber<EkValueInt>},
    {"int32", CreateNumber<EkValueInt>},
    {"int64", CreateNumber<EkValueInt64>},
    {"int16", CreateNumber<EkValueInt16>},
    {"float", CreateNumber<EkValueFloat>},
    {"double", CreateNumber<EkValueDouble>},
    {"stepdouble", CreateStepDouble},
    {"percents", CreatePercents},
    {"signalgeneratorshape", CreateShape},
    {"frequency", CreateFrequency},
    {"frequencylog", CreateFrequencyLog},
    {"frequencylinear", CreateFrequencyLinear},
    {"volume", CreateVolume},
    {"panorama", CreatePan},
    {"pitch", CreatePitch},
    {"timems", CreateTime},
    {"stdicon", CreateEnum<EkStdIcon>},
    {"stdbitmap", CreateEnum<EkStdBitmap>},
    {"stdcursor", CreateEnum<EkStdCursor>},
    {"stdfont", CreateEnum<EkStdFont>},
    {"stdcolor", CreateEnum<EkStdColor>},
    {"horizontalobjectlayout", CreateEnum<EkHorizontalObjectLayout>},
    {"verticalobjectlayout", CreateEnum<EkVerticalObjectLayout>},
    {"language", CreateEnum<EkLocale::Language>},
    {"country", CreateEnum<EkLocale::Country>},
    {"threadpriority", CreateEnum<EkThread::Priority>},
    {"controltype", CreateEnum<EkControlType>},
    {"captiontype", CreateEnum<EkCaptionType>},
    {"modalvalue", CreateEnum<EkModalValue>},
    {"checkboxstate", CreateEnum<EkCheckBoxState>},
};

// Computed from the array, so a new row is searched without a second edit.
const int32_t EkValueCreatorCount = static_cast<int32_t>(sizeof(EkValueCreators) / sizeof(EkValueCreators[0]));

// The result points into the static table and must not be freed; null means that no row has the
// name.
const EkValueCreatorEntry* EkFindValueCreator(const EkString& typeName) {
  for (int32_t i = 0; i < EkValueCreatorCount; ++i)
    if (typeName.CompareNoCase(EkValueCreators[i].typeName) == 0) return &EkValueCreators[i];
  return nullptr;
}

// The object comes from new and passes to the caller. An unknown type name gives null and leaves
// the element unread, so check the result before using it.
EkValue* EkCreateValue(const EkString& typeName, EkXmlItem& element) {
  const EkValueCreatorEntry* entry = EkFindValueCreator(typeName);
  return entry != nullptr ? entry->create(element) : nullptr;
}
