#include "tools/engine_messages.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/text_encoding.h"

namespace qv::tools {

namespace {

struct MessageText {
  uint32_t number;
  std::string_view utf8;
};

// The arguments in the comments are the engine's, in its order; "command"
// and "keyword" are names from the command table.
constexpr MessageText kMessages[] = {
    // The engine's own texts win over these; a catalogue carries them all
    // the same.
    {100000, "■ライセンスについて"},
    {100010, "メモリ不足です。"},
    // Images: the file name (100030: the command, the file name).
    {100030, "%s: [%s]ファイルは扱えない種類のファイルです。"},
    {100070, "[%s]ファイルはBMPファイルではありません。"},
    {100080, "[%s]ファイルのピクセルデータの位置が正しくありません。"},
    {100090, "[%s]ファイルは圧縮されたBMPファイルです。\n圧縮されたBMPは読み込めません。"},
    {100091, "[%s]ファイルの画像が大きすぎます。\n幅と高さは 8192 ピクセルまでです。"},
    {100092, "[%s]ファイルは上から下へ並んだBMPファイルです。\nこの形式は読み込めません。"},
    {100200, "[%s]ファイルをPNG画像として読み込めませんでした。"},
    {100210, "[%s]ファイルをJPEG画像として読み込めませんでした。"},
    {100215, "[%s]ファイルをGIF画像として読み込めませんでした。"},
    {100220, "[%s]ファイルはPSDファイルです。\nPSDファイルは読み込めません。"},
    // Object trees and CG commands.
    {100230, "グループ[%s]が存在しません。"},                                   // group
    {100240, "%s: 新しく作るオブジェクトには優先順位を指定してください。"},   // command
    {100242, "オブジェクト名[%s]に空白は使えません。"},                         // path
    {100243, "%s: キャンバスの大きさを変えるには幅と高さの両方を指定してください。"},  // command
    {100260, "%s: 新しいメニュー項目[%s]には表示名を指定してください。"},     // command, path
    // layer, width, height, mask, width, height
    {100310, "マスクの大きさがCGと一致しません。\n\nCG = %s (%d x %d)\nマスク = %s (%d x %d)"},
    // Range checks of arguments: command, keyword, value, then the bounds.
    {101000, "%s コマンドの %s の値 %d が範囲外です。\n（%d ～ %d）"},
    {101010, "%s コマンドの %s の値 %d が小さすぎます。\n（%d 以上）"},
    {101020, "%s コマンドの %s の値 %d は色ではありません。\n（-1 または 0 ～ 16777215）"},
    {101030, "%s コマンドの %s の値 %d は色ではありません。\n（0 ～ 16777215）"},
    // Variables.
    {101100, "配列の要素が多すぎます。\n要素は %d 個までです。"},  // the limit
    {101110, "配列の要素の数が 0 以下です。"},
    {101140, "値と変数の型が一致しません。"},
    {101150, "このシステム変数には代入できません。"},
    {101210, "%s コマンドの %s の値 %d が大きすぎます。\n（%d 以下）"},
    {101220, "%s コマンドの %s の値 %d が負の数です。"},
    {101230, "%s: CG[%s]が存在しません。\n読み込むファイルか共有するCGを指定してください。"},  // command, path
    {101240, "%s コマンドの %s の値 %d が大きすぎます。\n（%d 個まで）"},  // command, keyword, value, count
    {101250, "%s: [%s]が存在しません。"},                                  // command, path
    {101280, "%s: グループにはファイルも共有するCGも指定できません。"},  // command
    // Command 2's keyword combinations: command, keyword.
    {101281, "%s: %s は範囲の指定と一緒には使えません。"},
    {101282, "%s: %s は範囲の指定と一緒には使えません。"},
    {101283, "%s: %s は範囲の指定と一緒には使えません。"},
    {101284, "%s: %s は範囲の指定と一緒には使えません。"},
    {101291, "%s: 出力先[%s]はグループです。"},                                // command, path
    {101292, "%s: 存在しないサウンドグループにはファイルを指定できません。"},  // command
    {101293, "%s: タスク[%s]はグループです。"},                                // command, path
    {101295, "%s: %s には X 座標と Y 座標の両方を指定してください。"},        // command, keyword
    {101296, "%s: %s には出力先を指定してください。"},
    {101297, "%s: %s には出力先を指定してください。"},
    {101298, "%s: %s には出力先を指定してください。"},
    // Blocks and tasks.
    {101300, "%s: %s に対応する %s がありません。"},  // command twice, opener
    {101310, "%s コマンドの %s に %d は指定できません。"},  // command, keyword, value
    {101320, "%s: 新しいウィンドウにはタイトルを指定してください。"},  // command
    {101330, "%s: %s %d はメインウィンドウです。メインウィンドウは隠せません。"},  // command, keyword, index
    {101400, "%s: タスク[%s]が存在しません。"},  // command, path
    {101420, "%s: SYSTEM タスクは終了できません。"},  // command
    {101450, "%s コマンドの %s: 文字列が空です。"},  // command, keyword
    // Movies.
    {101510, "動画ファイルが指定されていません。"},
    {101520, "動画を再生できませんでした。"},
    {101600, "%s: %s の入れ子が深すぎます。\n（%d 段まで）"},  // command twice, limit
    // Message text, fonts and save data.
    {102000, "メッセージテキストが長すぎます。"},
    {102030, "文字列が長すぎます。\n（1024 バイトまで）"},
    {102040, "フォント[%s]を作成できませんでした。"},  // face
    {102100, "%s: %s [%s]を開けませんでした。"},       // command, keyword, name
    {102110, "%s: %s のレコードがセーブデータにありません。"},  // command, keyword
    {102120, "%s: セーブデータの型が変数と違います。\n変数は %s で宣言されています。"},  // command, declaration
    {102130, "%s: スクリプト[%s]はスクリプトリストにありません。"},  // command, name
    // command, path, error number, error text
    {102140, "%s: セーブファイル[%s]を作成できませんでした。\n\nエラー %d: %s"},
    {102150, "%s: セーブファイル名[%s]にフォルダの区切りは使えません。"},  // command, name
    {102160, "%s: セーブファイル名[%s]が長すぎます。\n（32 バイトまで）"},  // command, name
    {102170, "%s: %s %d のレコードはすでに保存を待っています。"},  // command, keyword, record
    // Files and packs (the engine's own texts win).
    {104010, "[%s]ファイルを\n読み込めませんでした。"},
    {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {104060, "[%s]ファイルが\n存在しません。"},
    {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {104110, "フォルダの数が多すぎます。"},
    {104111, "フォルダの階層が深すぎます。"},
    {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
    {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {105000, "変数テーブル（qvbin\\qvt.qbn）の版が違います。"},
    {105210, "フルスクリーンの解像度に切り替えられませんでした。"},
    {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    // Expressions, variables and save data.
    {107010, "配列の添字が範囲外です。"},
    {107020, "添字の数が違います。"},
    {108010, "変数が存在しません。"},
    {108030, "セーブデータではありません。"},
    {108040, "セーブデータの版が違います。"},
    {108050, "CGのレコードは変数に読み込めません。"},
    {108070, "セーブデータが大きすぎます。"},
    {108080, "セーブデータの次元の数が変数と違います。"},
    {108090, "セーブデータの配列の大きさが変数と違います。"},
    {108100, "変数のレコードはCGに読み込めません。"},
    {108110, "セーブデータのCG画像が壊れています。"},
    {108120, "ループの終わりに対応するループがありません。"},
    {108180, "ラベル[%s]が見つかりません。"},  // label
    {108200, "数値どうし、または同じ型どうしは変換できません。"},
    {108210, "数値として読めない文字列です。"},
    {108220, "文字列型ではない変数に文字列の操作はできません。"},
    {108230, "参照先の変数の型が値と違います。"},
    // Sound.
    {110010, "サウンドデバイスの協調レベルを設定できませんでした。"},
    {110200, "サウンドへの要求が多すぎます。"},
    // Strings.
    {120010, "切り出しの開始位置が文字列の外です。"},
    {120020, "切り出す文字数が文字列の終わりを超えています。"},
    {120110, "削除の開始位置が文字列の外です。"},
    {120120, "削除する文字数が文字列の終わりを超えています。"},
    {160010, "文字列と数値は一緒に使えません。"},
    // Internal errors: damaged game data.
    {900000, "[内部エラー]\n\nデータが壊れています。"},
    {900020, "[内部エラー]\n\nオブジェクトのパスがありません。"},
    {900030, "[内部エラー]\n\n式のデータが壊れています。"},
    {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {900050, "[内部エラー]\n\n不明なコマンドです。"},
    {900070, "[内部エラー]\n\n変数の定義が変数テーブルの外の変数を指しています。"},
    {901000, "[内部エラー]\n\nゲームのタイトルが長すぎます。\n（128 バイトまで）"},
    {901020, "[内部エラー]\n\nプロジェクト設定の値が範囲外です。"},
    {901030, "[内部エラー]\n\nスクリプトリストが壊れています。"},
    {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

}  // namespace

const std::vector<CatalogMessage>& EngineMessages() {
  static const std::vector<CatalogMessage> messages = [] {
    std::vector<CatalogMessage> list;
    for (const MessageText& message : kMessages) {
      std::optional<std::string> cp932 = Utf8ToCp932(message.utf8);
      if (!cp932) throw std::logic_error("message " + std::to_string(message.number) + " has no CP932 form");
      list.push_back({message.number, std::move(*cp932)});
    }
    return list;
  }();
  return messages;
}

std::vector<CatalogMessage> WithEngineMessages(const std::vector<CatalogMessage>& own) {
  std::vector<CatalogMessage> merged = own;
  for (const CatalogMessage& message : EngineMessages()) {
    const bool replaced = std::any_of(own.begin(), own.end(),
                                      [&](const CatalogMessage& m) { return m.number == message.number; });
    if (!replaced) merged.push_back(message);
  }
  return merged;
}

}  // namespace qv::tools
