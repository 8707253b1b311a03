-- VelTiempoSync local store. Run by `veltiemposync-cli init-db FILE`, which creates the file
-- (UTF8, page size 8192, forced writes on) and then runs every statement below in order.
-- This script makes a store at the newest schema version; older stores are brought to it at
-- start-up by the upgrade steps in VersionEsquema.cpp, which must end in the same schema.

CREATE TABLE TIPOS_TERMINALES (
    CODIGO  VARCHAR(30)  NOT NULL,
    NOMBRE  VARCHAR(100),
    CONSTRAINT PK_TIPOS_TERMINALES PRIMARY KEY (CODIGO)
);

CREATE TABLE TERMINALES (
    ID                            INTEGER      NOT NULL,
    COD_TERMINAL_VELTIEMPO        VARCHAR(20)  NOT NULL,
    DESCRIPCION                   VARCHAR(100) NOT NULL,
    ACTIVO                        CHAR(1)      NOT NULL,
    TIPO_TERMINAL                 VARCHAR(30),
    TIPO_CONEXION                 VARCHAR(10),
    ID_TERMINAL                   VARCHAR(50),
    DIRECCION_CONEXION            VARCHAR(100),
    FECHA_HORA_ULTIMA_DESCARGA    TIMESTAMP,
    NUM_MARCAJES_ULTIMA_DESCARGA  INTEGER,
    MENSAJE_ERROR_ULTIMA_DESCARGA VARCHAR(100),
    FECHA_HORA_ULTIMO_ENVIO       TIMESTAMP,
    NUM_MARCAJES_ULTIMO_ENVIO     INTEGER,
    MENSAJE_ERROR_ULTIMO_ENVIO    VARCHAR(100),
    CONSTRAINT PK_TERMINALES PRIMARY KEY (ID)
);

-- Punches outlive the terminal row they came from, so MARCAJES.ID_TERMINAL is not a foreign key.
CREATE TABLE MARCAJES (
    ID                  INTEGER      NOT NULL,
    ID_TERMINAL         INTEGER      NOT NULL,
    PERSON_ID           VARCHAR(100) NOT NULL,
    FECHA_HORA          TIMESTAMP,
    FECHA_HORA_ENVIADO  TIMESTAMP,
    MENSAJE_ERROR_ENVIO VARCHAR(100),
    TIPO_INCIDENCIA     VARCHAR(100),
    -- 0, and so unique, for every punch stored since the key existed; copies a store held before
    -- are numbered 1, 2... in the order of their IDs.
    COPIA               INTEGER      DEFAULT 0 NOT NULL,
    CONSTRAINT PK_MARCAJES PRIMARY KEY (ID),
    -- One punch per terminal, person and time; its index also serves the duplicate test before
    -- every insert.
    CONSTRAINT UQ_MARCAJES_MARCAJE UNIQUE (ID_TERMINAL, PERSON_ID, FECHA_HORA, COPIA)
);

-- The pending count and the pending-punch query of the upload (FECHA_HORA_ENVIADO is null).
CREATE INDEX IX_MARCAJES_PENDIENTES ON MARCAJES (ID_TERMINAL, FECHA_HORA_ENVIADO);
-- The "Error" filter of the punch search, as index ranges around 'OK' per terminal.
CREATE INDEX IX_MARCAJES_MENSAJE_ENVIO ON MARCAJES (ID_TERMINAL, MENSAJE_ERROR_ENVIO);

-- The refused punches (sent, with a verdict other than 'OK') of each terminal, kept as changes that
-- add up to the count: MARCAJES's trigger inserts +1 or -1 whenever a punch becomes refused or stops
-- being so, inserts that never wait on another writer, and a run folds each terminal's rows into one.
-- Counting the punches themselves would read one data page per refused punch of the whole history.
CREATE TABLE CONTEO_RECHAZOS (
    ID_TERMINAL INTEGER NOT NULL,
    DELTA       INTEGER NOT NULL
);
CREATE INDEX IX_CONTEO_RECHAZOS_TERMINAL ON CONTEO_RECHAZOS (ID_TERMINAL);

SET TERM ^ ;

CREATE TRIGGER MARCAJES_CONTEO_RECHAZOS FOR MARCAJES ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS
DECLARE VARIABLE ANTES SMALLINT = 0;
DECLARE VARIABLE DESPUES SMALLINT = 0;
BEGIN
    IF (NOT INSERTING) THEN
        IF (OLD.FECHA_HORA_ENVIADO IS NOT NULL AND OLD.MENSAJE_ERROR_ENVIO <> 'OK') THEN ANTES = 1;
    IF (NOT DELETING) THEN
        IF (NEW.FECHA_HORA_ENVIADO IS NOT NULL AND NEW.MENSAJE_ERROR_ENVIO <> 'OK') THEN DESPUES = 1;
    IF (ANTES = 1 AND (DESPUES = 0 OR OLD.ID_TERMINAL <> NEW.ID_TERMINAL)) THEN
        INSERT INTO CONTEO_RECHAZOS (ID_TERMINAL, DELTA) VALUES (OLD.ID_TERMINAL, -1);
    IF (DESPUES = 1 AND (ANTES = 0 OR OLD.ID_TERMINAL <> NEW.ID_TERMINAL)) THEN
        INSERT INTO CONTEO_RECHAZOS (ID_TERMINAL, DELTA) VALUES (NEW.ID_TERMINAL, 1);
END^

-- A deleted terminal's ID is never given again: its count goes with it.
CREATE TRIGGER TERMINALES_CONTEO_RECHAZOS FOR TERMINALES ACTIVE AFTER DELETE POSITION 0 AS
BEGIN
    DELETE FROM CONTEO_RECHAZOS WHERE ID_TERMINAL = OLD.ID;
END^

SET TERM ; ^

-- The triggers write the counts whoever writes the punches.
GRANT INSERT ON CONTEO_RECHAZOS TO TRIGGER MARCAJES_CONTEO_RECHAZOS;
GRANT SELECT, DELETE ON CONTEO_RECHAZOS TO TRIGGER TERMINALES_CONTEO_RECHAZOS;

CREATE TABLE CONFIGURACION (
    CODIGO VARCHAR(50)   NOT NULL,
    VALOR  VARCHAR(1024),
    CONSTRAINT PK_CONFIGURACION PRIMARY KEY (CODIGO)
);

CREATE GENERATOR GEN_TERMINALES;
CREATE GENERATOR GEN_MARCAJES;

INSERT INTO TIPOS_TERMINALES (CODIGO, NOMBRE) VALUES ('ANVIZ', 'Anviz (protocolo TC_B)');

-- The schema version, read at start-up; the upgrade steps redefine it.
CREATE VIEW VERSION_ESQUEMA (VERSION) AS SELECT 7 FROM RDB$DATABASE;
