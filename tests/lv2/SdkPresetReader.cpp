// The VST3 SDK's own preset-file code (PresetFile and its streams), compiled from the SDK that
// comes with the framework, so that the tests read the preset files exactly as the SDK does.
#include <base/source/baseiids.cpp>

#include <base/source/fbuffer.cpp>
#include <base/source/fdebug.cpp>
#include <base/source/fobject.cpp>
#include <base/source/fstreamer.cpp>
#include <base/source/fstring.cpp>
#include <base/thread/source/flock.cpp>
#include <base/source/updatehandler.cpp>
#include <pluginterfaces/base/conststringtable.cpp>
#include <pluginterfaces/base/ustring.cpp>
#include <public.sdk/source/vst/vstpresetfile.cpp>

// The two identifiers of the SDK's base classes that the plain host does not define already.
namespace Steinberg
{
DEF_CLASS_IID (IDependent)
DEF_CLASS_IID (IUpdateHandler)
}
