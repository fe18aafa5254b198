#pragma once

class QIODevice;

// The stream a document serializes through: the open file and the direction.
class CArchive
{
public:
    enum class Mode { Load, Store };

    CArchive(QIODevice &file, Mode mode)
        : m_file(file)
        , m_mode(mode)
    {
    }

    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }
    QIODevice &GetFile() const { return m_file; }

private:
    QIODevice &m_file;
    Mode m_mode;
};
