// The texts the batch export shows of its own, beside the component's messages: why a data
// set was not exported, and what stopped the whole run. UTF-8.
#pragma once

namespace kavbatch {

inline constexpr const char* kMsgIndividual =
    "経営形態が『個人』のデータのため、出力しませんでした。";
inline constexpr const char* kMsgFileExists =
    "出力先に同じ名前のファイルがあるため、出力しませんでした。"
    "置き換えるときは --overwrite を付けて実行してください。";
// Between them the key of the data set that has the name already.
inline constexpr const char* kMsgSameNameBefore = "出力ファイル名がデータ ";
inline constexpr const char* kMsgSameNameAfter =
    " と同じになるため、出力しませんでした。会社名か会計期間を確認してください。";
inline constexpr const char* kMsgNoSuchDataSet =
    "指定されたデータIDのデータは、会計データベースにありません。";
inline constexpr const char* kMsgCannotOpen =
    "このデータを開けませんでした。会計データベースをデータベースツールで確認してください。";
inline constexpr const char* kMsgKanriRead = "管理ﾌｧｲﾙの読み込みに失敗しました。";
inline constexpr const char* kMsgReportFailed = "報告書（HTML）を書き込めませんでした。";

// What stops the whole run (standard error).
inline constexpr const char* kMsgOutDirNotFolder = "出力先はフォルダーではありません。";
inline constexpr const char* kMsgOutDirNotMade = "出力先のフォルダーを作れませんでした。";
inline constexpr const char* kMsgSummaryFailed = "集計表（CSV）を書き込めませんでした。";
inline constexpr const char* kMsgNoDataSets = "会計データベースにデータがありません。";

}  // namespace kavbatch
