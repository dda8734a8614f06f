#include "youtube/face.hpp"

#include "core/settings.hpp"
#include "youtube/current.hpp"
#include "youtube/original.hpp"

namespace vendrel::youtube {

namespace {

constexpr Face kOriginal{
    &original::RefuseTexts,
    &original::BroadcastInsertBody, &original::SetBroadcastInfo, &original::GoLiveNow,
    &original::FindStream,          &original::StreamInsert,     &original::StreamUpdateBody,
    &original::WriteVideoInfo,      &original::AfterBroadcastDelete, &original::RtmpIngestKeys,
    &original::Refined,            &original::CheckListPage,    &original::StreamHealth,
};

constexpr Face kCurrent{
    &current::RefuseTexts,
    &current::BroadcastInsertBody, &current::SetBroadcastInfo, &current::GoLiveNow,
    &current::FindStream,          &current::StreamInsert,     &current::StreamUpdateBody,
    &current::WriteVideoInfo,      &current::AfterBroadcastDelete, &current::IngestKeysOfSetting,
    &current::Refined,             &current::CheckListPage,     &current::StreamHealth,
};

}  // namespace

const Face& FaceOfCall() { return SpeaksCurrentApi() ? kCurrent : kOriginal; }

}  // namespace vendrel::youtube
