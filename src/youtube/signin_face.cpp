#include "youtube/signin_face.hpp"

#include "core/settings.hpp"

namespace vendrel::youtube {

const SigninFace& SigninFaceOfCall() {
    return SpeaksCurrentApi() ? kCurrentSignin : kOriginalSignin;
}

}  // namespace vendrel::youtube
