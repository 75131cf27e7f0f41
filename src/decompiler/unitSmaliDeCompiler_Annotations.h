#pragma once
// Annotations as a Java reader knows them: the lines of one ".annotation" … ".end annotation" read
// into "@java.lang.Deprecated" or "@kotlin.Metadata(mv = {1, 9, 0}, k = 1)", and the annotations the
// system keeps for itself into what they mean for their declaration (a generic signature, the
// types a method throws) or into nothing.

#include "code/unitCodeDataStruct.h"

#include <string_view>
#include <vector>

namespace kestrin {

struct FileTranslation;

// The steps of reading one annotation in a file: its ".annotation" line (for the declaration of the
// given block, or for none), each line after it, and its end, where what it says goes to its
// declaration.
void BeginAnnotation(FileTranslation& File, std::string_view Line, TCodeBlock* Target);
void AnnotationLine(FileTranslation& File, std::string_view Line);
void EndAnnotation(FileTranslation& File);

// The Java text of an annotation from its lines: the ".annotation" line first, then its elements;
// the ".end annotation" line may end them. Lines are trimmed. Empty when the first line names no
// type.
AnsiString AnnotationJava(const std::vector<std::string_view>& Lines);

// Adds what the annotation of the given lines (standing for smali lines First to Last) says to the
// declaration: a Java line, the declaration's signature (dalvik.annotation.Signature) or its throws
// clause (dalvik.annotation.Throws). The system's other annotations (inner-class records,
// enclosing methods, member lists, defaults) add nothing.
void AddAnnotation(TCodeDeclaration& Declaration, const std::vector<std::string_view>& Lines, uint32_t First,
                   uint32_t Last);

} // namespace kestrin
